#pragma once
// Small readings of the service's replies, shared by the protocol steps.
#include "text/types.h"

namespace lanhe {

// The login state a poll reply names: whichever of "408", "201", "200" and "400" comes first
// in it, as LOGIN_WAITING, LOGIN_SCANNED, LOGIN_CONFIRMED or LOGIN_EXPIRED; LOGIN_NO_CODE when
// none occurs.
int first_login_code(const Text& reply);

// A fresh device id: "e" and 15 random digits.
Text make_device_id();

}  // namespace lanhe
