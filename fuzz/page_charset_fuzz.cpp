// The charset a page declares, and decoding the page from it, with hostile pages.
#include <cstddef>
#include <cstdint>

#include "http/page_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Text page(reinterpret_cast<const char*>(data), size);
    const lanhe::Text charset = lanhe::declared_charset(page);
    lanhe::Text decoded;
    lanhe::decode_charset(lanhe::Bytes(data, data + size), charset.empty() ? "GBK" : charset,
                          decoded);
    return 0;
}
