/*
 * Hashes the bytes with one OpenSSL call and accepts only a full 16-byte result.
 */
#include <openssl/evp.h>

#include "text/md5_digest.h"

namespace lanhe {

bool md5_digest(const Bytes& data, Md5Digest& digest) {
    unsigned int length = 0;
    return EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) == 1 &&
           length == digest.size();
}

}  // namespace lanhe
