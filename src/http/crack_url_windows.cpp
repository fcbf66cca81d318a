/*
 * Splits an http or https address with WinHttpCrackUrl, then copies the parts out of the wide text
 * they point into.
 */
#include <windows.h>
#include <winhttp.h>

#include "http/crack_url.h"
#include "http/winhttp_session.h"
#include "text/reply_text.h"

namespace lanhe {

std::optional<CrackedUrl> crack_url(const Text& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A null pointer with a nonzero length asks for a pointer into the address instead of a copy,
    // so `wide` must live until the parts are copied.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    const std::wstring wide = widen_bytes(url);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0)
        return std::nullopt;
    CrackedUrl cracked;
    cracked.scheme = parts.nScheme == INTERNET_SCHEME_HTTPS ? "https" : "http";
    cracked.host = narrow_bytes({parts.lpszHostName, parts.dwHostNameLength});
    cracked.port = parts.nPort;
    cracked.path = narrow_bytes({parts.lpszUrlPath, parts.dwUrlPathLength});
    // The extra part is "?query#fragment"; the fragment stays with the client.
    const std::string extra = narrow_bytes({parts.lpszExtraInfo, parts.dwExtraInfoLength});
    // "?a=1#top" is cut to "?a=1" and stored as "a=1"; "#top" alone leaves the query empty.
    const std::string query = extra.substr(0, extra.find('#'));
    if (query.starts_with('?')) cracked.query = query.substr(1);
    return cracked;
}

}  // namespace lanhe
