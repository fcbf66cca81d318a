#pragma once
// MD5 digests name the cached speech files.
#include "text/types.h"

namespace lanhe {

// 32 lower-case hexadecimal digits, or the empty text when the digest cannot be made.
Text md5_hex(const Bytes& data);

}  // namespace lanhe
