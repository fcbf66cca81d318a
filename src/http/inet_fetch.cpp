/*
 * Carries out one HTTP request from start to end. The method and address are checked, the caller's
 * header lines are completed with defaults and the cookies, and the request goes to
 * `run_transfer`. A response has its Set-Cookie names brought to one spelling before its header
 * block and cookies are handed out through the options' pointers; its body is the return value.
 */
#include "http/inet_fetch.h"

#include "http/header_lines.h"
#include "http/response_cookies.h"
#include "http/transfer.h"
#include "http/url_parts.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr const char* DEFAULT_AGENT = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr int POST = 1;

bool is_secure(const Text& url) {
    return to_lower_text(url.substr(0, 8)) == "https://";
}

// The agent comes from the caller's User-Agent line when there is one.
Text user_agent(const Text& headers) {
    if (find_text(headers, "User-Agent:", 0, true) == Text::npos) return DEFAULT_AGENT;
    // The added break ends a User-Agent line that stands last, so the search finds its end.
    const Text agent = trim_spaces(text_between(headers + "\r\n", "User-Agent:", "\r\n", 1, true));
    return agent.empty() ? header_value(headers) : agent;
}

// The caller's lines completed with the default ones, each test case-sensitive.
Text header_text(const Text& url, int method, const Text& headers, const Text* cookies) {
    // Starting from a default line keeps the text from opening with a line break.
    Text text = headers.empty() ? Text("Accept: */*") : headers;
    const auto lacks = [&text](const char* name) { return find_text(text, name) == Text::npos; };
    if (lacks("Accept:")) text += "\r\nAccept: */*";
    if (lacks("Referer:")) text += "\r\nReferer: " + url;
    if (lacks("Accept-Language:")) text += "\r\nAccept-Language: zh-cn";
    if (method == POST && lacks("Content-Type:"))
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    // A cookie text that already holds "Cookie:" goes in as its own header line; "a=1" becomes
    // "Cookie: a=1".
    if (cookies && !cookies->empty())
        text += (find_text(*cookies, "Cookie:") != Text::npos ? "\r\n" : "\r\nCookie: ") + *cookies;
    return text;
}

Bytes request_body(const InetFetchOptions& options) {
    if (!options.body_bytes.empty()) return options.body_bytes;
    return Bytes(options.body_text.begin(), options.body_text.end());
}

}  // namespace

const char* method_verb(int method) {
    // Both -1 and 8 fall outside the table and give GET.
    return HTTP_METHODS[method < 0 || method >= static_cast<int>(HTTP_METHODS.size()) ? 0 : method];
}

Bytes http_fetch_inet(const HttpSettings& http, const Text& url, const InetFetchOptions& options) {
    const int method = options.method < 0 || options.method > 7 ? 0 : options.method;
    const bool secure = is_secure(url);
    const int port = url_port(url);
    // Set before the first return, so an address refused below is reported as no connection.
    if (options.failure_out) *options.failure_out = NetworkFailure::no_connection;
    if (port <= 0 || port > 65535 || url_host(url).empty()) return {};

    TransferRequest request;
    request.url = (secure ? "https://" : "http://") + url_host(url) + ":" + std::to_string(port) +
                  url_path(url);
    request.verb = method_verb(method);
    // Methods other than GET send a body, even an empty one.
    request.send_body = method != 0;
    if (request.send_body) request.body = request_body(options);
    request.user_agent = user_agent(options.headers);
    request.headers =
        split_header_lines(header_text(url, method, options.headers, options.cookies));
    request.follow_redirects = !options.no_redirect;
    request.proxy = options.proxy;
    request.limits = http.inet_limits;
    request.ca_file = http.ca_file;
    request.connections = http.connections;
    request.cancel = options.cancel;
    request.max_body = options.max_body;

    TransferResult result = run_transfer(request);
    // This and the length below are set whether or not a response came; the outputs after the next
    // return are written only when one did.
    if (options.failure_out)
        *options.failure_out = result.responded() ? NetworkFailure::none : result.failure;
    if (options.too_long_out) *options.too_long_out = result.too_long;
    if (!result.responded()) return {};
    // The cookies must be read from this block, not the raw one, and the caller's `headers_out`
    // gets the same text.
    const Text block = with_set_cookie_spelled(result.header_block);
    if (options.headers_out) *options.headers_out = block;
    deliver_response_cookies(block, options.cookies, options.cookies_out, options.auto_merge);
    // A member is not moved by a plain return, so without the move the whole body would be copied.
    return std::move(result.body);
}

}  // namespace lanhe
