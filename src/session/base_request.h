#pragma once
// The "BaseRequest" block that the session's JSON requests open with.
#include "text/types.h"

namespace lanhe {

// How "Uin" is written: the session start sends it as a string, the sync as a number.
enum class UinAs { text, number };

// The block as JSON: "Uin", "Sid", "Skey" and a fresh "DeviceID", in that order. The JSON
// writer keeps a quote or backslash in a ticket inside its string.
Text base_request(const Text& wxuin, const Text& wxsid, const Text& skey, UinAs uin_as);

}  // namespace lanhe
