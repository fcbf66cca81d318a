/*
 * Cuts an address after its host and port, lowercases that and appends the proxy: the key kept
 * slots are matched by.
 */
#include "http/connection_pool.h"

#include "text/reply_text.h"

namespace lanhe {

std::string pool_origin(const std::string& url, const std::string& proxy) {
    const std::size_t scheme_end = url.find("://");
    const std::size_t path =
        url.find_first_of("/?#", scheme_end == std::string::npos ? 0 : scheme_end + 3);
    return to_lower_text(url.substr(0, path)) + " " + proxy;
}

}  // namespace lanhe
