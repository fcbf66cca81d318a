#pragma once
// The platform's MD5: OpenSSL on Linux, the system's BCrypt on Windows.
#include <array>

#include "text/types.h"

namespace lanhe {

using Md5Digest = std::array<unsigned char, 16>;

// False when the digest cannot be made.
bool md5_digest(const Bytes& data, Md5Digest& digest);

}  // namespace lanhe
