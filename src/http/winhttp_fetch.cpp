/*
 * Carries out one fetch for a caller that expects WinHTTP-style results: numbered errors, a raw
 * header block and the page as text. The address is rebuilt and the headers are completed first,
 * then run_transfer does the exchange, and its result is spread over whichever output pointers the
 * caller set. A failure at any point returns an empty text, with the message for its code in the
 * status text.
 */
#include "http/winhttp_fetch.h"

#include <algorithm>
#include <optional>

#include "http/crack_url.h"
#include "http/header_lines.h"
#include "http/inet_fetch.h"
#include "http/page_charset.h"
#include "http/response_cookies.h"
#include "http/transfer.h"
#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr int POST = 1;

// The address as sent: scheme, host, port and the object path. The object path is the path
// with its query, or "/" alone when the address has no path at all.
std::optional<std::string> cracked_url(const Text& url) {
    const std::optional<CrackedUrl> parts = crack_url(url);
    if (!parts) return std::nullopt;
    const std::size_t authority = url.find("//") + 2;
    const std::size_t after = url.find_first_of("/?#", authority);
    const bool has_path = after != Text::npos && url[after] == '/';
    std::string object = "/";
    if (has_path) {
        object = parts->path.empty() ? std::string("/") : parts->path;
        if (!parts->query.empty()) object += "?" + parts->query;
    }
    // The port is written even when it is the scheme's own; the WinHTTP transfer recognises that
    // case and keeps it out of the Host line.
    return parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) + object;
}

// The caller's lines followed by the missing default ones. The tests ignore letter case,
// except for Content-Type.
Text header_block(int method, const Text& headers, const Text* cookies) {
    // The caller's headers need a line end here, or the first default line would run on from their
    // last one.
    Text block = headers.empty() ? Text() : headers + "\r\n";
    const auto add_missing = [&block](const char* name, const Text& line, bool ignore_case) {
        if (find_text(block, name, 0, ignore_case) == Text::npos) block += line + "\r\n";
    };
    add_missing("User-Agent: ",
                "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                "Trident/5.0)",
                true);
    add_missing("Accept: ", "Accept: text/html, application/xhtml+xml, */*", true);
    add_missing("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", true);
    add_missing("Accept-Language: ", "Accept-Language: zh-cn", true);
    if (method == POST)
        add_missing("Content-Type:", "Content-Type: application/x-www-form-urlencoded", false);
    add_missing("Cache-Control: ", "Cache-Control: no-cache", true);
    // A Cookie line among the caller's own headers wins over the cookies passed separately.
    if (cookies && !cookies->empty()) add_missing("Cookie: ", "Cookie: " + *cookies, true);
    return block;
}

// The block's lines as the platform adds them: one line per name, a later value replacing
// an earlier one; a line without a name is refused.
bool request_lines(const Text& block, std::vector<std::string>& lines) {
    for (const std::string& line : split_header_lines(block)) {
        const Text name = header_name(line);
        if (name.empty()) return false;
        put_header(lines, name, header_value(line));
    }
    return true;
}

// Turns the stage where a transfer stopped into the code that winhttp_error looks up. A host that
// cannot be reached and a failed TLS handshake both arrive as the send stage, so they give 711;
// 703 is left for a connection or event handle that could not be created. A cancel has no code of
// its own and falls to 712. Code 701 is not here because the fetch raises it before there is a
// transfer.
int error_code(TransferStage stage) {
    switch (stage) {
        case TransferStage::platform:
            return 700;
        case TransferStage::session:
            return 702;
        case TransferStage::connection:
            return 703;
        case TransferStage::request:
            return 704;
        case TransferStage::timeouts:
            return 705;
        case TransferStage::credentials:
            return 707;
        case TransferStage::redirects:
            return 709;
        case TransferStage::headers:
            return 710;
        case TransferStage::send:
            return 711;
        case TransferStage::read:
            return 713;
        default:
            return 712;  // no answer, or the wait was cut short
    }
}

Text fail(const WinHttpFetchOptions& options, int code) {
    if (options.status_text_out) *options.status_text_out = winhttp_error(code);
    return {};
}

// The value of the last "Location: " line; empty when there is none.
Text location_of(const Text& block) {
    Text location;
    for (const std::string& line : split_header_lines(block))
        if (to_lower_text(line.substr(0, 10)) == "location: ") location = line.substr(10);
    return location;
}

Text status_text_of(const Text& block) {
    const std::size_t end = block.find("\r\n");
    const Text status_line = block.substr(0, end);
    // Nine characters are the length of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives "200 OK".
    return status_line.size() > 9 ? status_line.substr(9) : Text();
}

// The page in the character set its meta tag declares; GBK pages stay as they came.
Text decoded_page(const Text& page, const Bytes& body) {
    const Text charset = declared_charset(page);
    if (charset.empty() || charset == "gbk" || charset == "gb2312") return page;
    Text decoded;
    // The whole body is decoded, not the page, which was already cut at its first NUL: UTF-16, for
    // one, has NUL bytes inside ordinary text. The cut is made again on the decoded text. A body
    // that cannot be decoded leaves the page as it came.
    if (!decode_charset(body, charset, decoded)) return page;
    return decoded.substr(0, decoded.find('\0'));
}

}  // namespace

Text winhttp_error(int code) {
    for (const WinHttpError& error : WINHTTP_ERRORS)
        if (error.code == code) return gbk(error.text);
    return {};
}

TransferLimits winhttp_limits(int timeout_s) {
    const long seconds = timeout_s >= 1 ? timeout_s : 30;
    // The connect limit is in milliseconds, the other two in seconds. A timeout of 10 gives 10000,
    // 10 and a total of 120, since 4 * 10 is below the floor; 60 gives a total of 240; 0 or less
    // counts as 30.
    return {seconds * 1000, seconds, std::max(120L, 4 * seconds)};
}

Text http_fetch_winhttp(const HttpSettings& http, const Text& url,
                        const WinHttpFetchOptions& options) {
    const int method = options.method < 0 || options.method > 7 ? 0 : options.method;
    // Set ahead of the checks, so that the early returns with 701 and 710 report a failure too;
    // the transfer's own outcome replaces it later.
    if (options.failure_out) *options.failure_out = NetworkFailure::no_connection;
    const std::optional<std::string> address = cracked_url(url);
    if (!address) return fail(options, 701);

    TransferRequest request;
    request.url = *address;
    request.verb = method_verb(method);
    // The text alone decides this, whatever the method. A request with a body is also never
    // repeated after a broken connection, so a GET given one loses that second try.
    request.send_body = !options.body_text.empty();
    request.body = Bytes(options.body_text.begin(), options.body_text.end());
    if (!request_lines(header_block(method, options.headers, options.cookies), request.headers))
        return fail(options, 710);
    request.follow_redirects = !options.no_redirect;
    request.proxy = options.proxy;
    request.server_user = options.server_user;
    request.server_password = options.server_password;
    request.proxy_user = options.proxy_user;
    request.proxy_password = options.proxy_password;
    request.limits = winhttp_limits(options.timeout_s);
    request.ca_file = http.ca_file;
    request.connections = http.connections;
    request.cancel = options.cancel;

    const TransferResult result = run_transfer(request);
    if (options.failure_out)
        *options.failure_out = result.responded() ? NetworkFailure::none : result.failure;
    // Past this point the fetch has an answer; on a failure the header, location, cookie and body
    // outputs are left untouched.
    if (!result.responded()) return fail(options, error_code(result.stage));

    const Text block = with_set_cookie_spelled(result.header_block);
    if (options.headers_out) *options.headers_out = block;
    if (options.status_text_out) *options.status_text_out = status_text_of(block);
    if (options.location_out) *options.location_out = location_of(block);
    deliver_response_cookies(block, options.cookies, options.cookies_out, options.auto_merge);
    if (options.body_out) *options.body_out = result.body;
    const Text page(result.body.begin(), result.body.end());
    // The returned text ends at the first NUL, while body_out above received every byte.
    return decoded_page(page.substr(0, page.find('\0')), result.body);
}

}  // namespace lanhe
