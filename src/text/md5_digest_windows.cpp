/*
 * Hashes with one BCrypt call, through an algorithm provider opened for that call and closed on
 * return.
 */
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <limits>

#include "text/md5_digest.h"

namespace lanhe {
namespace {

// Owns the provider handle; a copy would close it a second time. A failed open leaves it null,
// which md5_digest checks and the destructor skips.
class Md5Provider {
public:
    Md5Provider() {
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&handle_, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
            handle_ = nullptr;
    }
    ~Md5Provider() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Md5Provider(const Md5Provider&) = delete;
    Md5Provider& operator=(const Md5Provider&) = delete;
    BCRYPT_ALG_HANDLE handle() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

bool md5_digest(const Bytes& data, Md5Digest& digest) {
    // BCryptHash takes a ULONG length: the cast below would cut a larger size and hash only part
    // of the data.
    if (data.size() > std::numeric_limits<ULONG>::max()) return false;
    const Md5Provider provider;
    if (!provider.handle()) return false;
    // The input is only read; the interface takes it unqualified.
    auto* input = const_cast<PUCHAR>(data.data());
    return BCRYPT_SUCCESS(BCryptHash(provider.handle(), nullptr, 0, input,
                                     static_cast<ULONG>(data.size()), digest.data(),
                                     static_cast<ULONG>(digest.size())));
}

}  // namespace lanhe
