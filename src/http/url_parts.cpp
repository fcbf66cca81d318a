/*
 * Cuts an address apart by text search alone. Both other functions start from the host that
 * url_host returns: url_port keeps its ":port" to read the number, and url_path looks the bare
 * host up again in the original address.
 */
#include "http/url_parts.h"

#include <charconv>

#include "text/reply_text.h"

namespace lanhe {

Text url_host(const Text& url, bool keep_port) {
    Text lower = to_lower_text(url);
    // The added slash gives the host an end to be cut at when the address has no path.
    if (lower.empty() || lower.back() != '/') lower += '/';
    Text scheme = "https://";
    if (!lower.starts_with(scheme)) {
        scheme = "http://";
        if (lower.find(scheme) == Text::npos) lower = scheme + lower;
    }
    Text host = text_between(lower, scheme, "/");
    if (!keep_port) host = host.substr(0, host.find(':'));
    return host;
}

int url_port(const Text& url) {
    const Text host = url_host(url, true);
    const std::size_t colon = host.rfind(':');
    if (colon == Text::npos) return to_lower_text(url).starts_with("https") ? 443 : 80;
    int port = 0;
    const char* digits = host.data() + colon + 1;
    const auto [end, error] = std::from_chars(digits, host.data() + host.size(), port);
    return error == std::errc() ? port : 0;
}

Text url_path(const Text& url) {
    // The host is looked for after the scheme, so that a host such as "h" or "tp" is not
    // found inside "https://".
    const std::size_t scheme_end = url.find("://");
    const std::size_t from = scheme_end == Text::npos ? 0 : scheme_end + 3;
    const std::size_t host_at = find_text(url, url_host(url), from, true);
    if (host_at == Text::npos) return "/";
    const std::size_t slash = url.find('/', host_at);
    return slash == Text::npos ? Text("/") : url.substr(slash);
}

}  // namespace lanhe
