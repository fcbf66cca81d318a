// The parts of a request address, with hostile addresses (a redirect or a reply names them).
#include <cstddef>
#include <cstdint>

#include "http/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Text url(reinterpret_cast<const char*>(data), size);
    lanhe::url_host(url);
    lanhe::url_host(url, true);
    lanhe::url_port(url);
    lanhe::url_path(url);
    return 0;
}
