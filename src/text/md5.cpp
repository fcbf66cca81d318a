/*
 * Writes the digest that md5_digest makes as hexadecimal text, the high half of each byte first.
 */
#include "text/md5.h"

#include "text/md5_digest.h"

namespace lanhe {

Text md5_hex(const Bytes& data) {
    static constexpr char HEX[] = "0123456789abcdef";
    Md5Digest digest{};
    if (!md5_digest(data, digest)) return {};
    Text text;
    for (const unsigned char byte : digest) {
        text += HEX[byte >> 4];
        text += HEX[byte & 0x0F];
    }
    return text;
}

}  // namespace lanhe
