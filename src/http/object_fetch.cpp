#include "http/object_fetch.h"

#include <algorithm>

#include "http/header_lines.h"
#include "http/inet_fetch.h"
#include "http/response_cookies.h"
#include "http/transfer.h"
#include "text/base64.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr int POST = 1;

// The caller's header text completed with the default lines, each test case-sensitive.
Text header_text(const Text& url, int method, const Text& headers) {
    Text text = headers.empty() ? Text("Accept: */*") : headers;
    const auto lacks = [&text](const char* name) { return find_text(text, name) == Text::npos; };
    if (lacks("Accept:")) text += "\r\nAccept: */*";
    if (lacks("Referer:")) text += "\r\nReferer: " + url;
    if (lacks("Accept-Language:")) text += "\r\nAccept-Language: zh-cn";
    if (lacks("User-Agent:"))
        text += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    if (method == POST && lacks("Content-Type:"))
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    return text;
}

// The headers in the order the request object is given them: the cookie first, then each
// line of the header text. A line without a name is skipped, as the object refuses it.
std::vector<std::string> request_lines(const Text& text, const Text* cookies) {
    std::vector<std::string> lines;
    if (cookies && !cookies->empty()) put_header(lines, "Cookie", *cookies);
    for (const std::string& line : split_header_lines(text)) {
        const Text name = header_name(line);
        if (!name.empty()) put_header(lines, name, header_value(line));
    }
    return lines;
}

// Proxy credentials go to the proxy alone, never to the server.
std::vector<std::string> proxy_lines(const ObjectFetchOptions& options) {
    if (options.proxy.empty() || options.proxy_user.empty() || options.proxy_auth != 1) return {};
    const Text credentials = options.proxy_user + ":" + options.proxy_password;
    return {"Proxy-Authorization: Basic " +
            base64_encode(Bytes(credentials.begin(), credentials.end()))};
}

// The headers as the request object reports them: the block without its status line.
Text reported_headers(const Text& block) {
    const std::size_t end = block.find("\r\n");
    return end == Text::npos ? Text() : block.substr(end + 2);
}

}  // namespace

TransferLimits object_limits(int timeout_s) {
    if (timeout_s == -1) return {60'000, 30};
    const long seconds = timeout_s >= 1 ? timeout_s : 15;
    return {seconds * 1000, seconds, std::max(120L, 4 * seconds)};
}

Bytes http_fetch_object(const HttpSettings& http, const Text& url,
                        const ObjectFetchOptions& options) {
    const int method = options.method < 0 || options.method > 7 ? 0 : options.method;
    if (options.request_object && !options.request_object->valid()) return {};

    TransferRequest request;
    request.url = url;
    request.verb = method_verb(method);
    request.body = !options.body_bytes.empty()
                       ? options.body_bytes
                       : Bytes(options.body_text.begin(), options.body_text.end());
    request.send_body = !request.body.empty();
    request.headers = request_lines(header_text(url, method, options.headers), options.cookies);
    request.proxy_headers = proxy_lines(options);
    request.follow_redirects = !options.no_redirect;
    request.proxy = options.proxy;
    request.limits = object_limits(options.timeout_s);
    request.ca_file = http.ca_file;
    request.connections = http.connections;
    request.cancel = options.cancel;
    if (options.request_object) request.easy_handle = options.request_object->handle();

    TransferResult result = run_transfer(request);
    if (result.stage == TransferStage::platform || result.stage == TransferStage::session)
        return {};
    // A failed exchange gives an empty body, no headers and no status.
    const bool answered = !result.failed();
    const Text block = answered ? with_set_cookie_spelled(result.header_block) : Text();
    if (options.headers_out) *options.headers_out = reported_headers(block);
    if (options.status_out) *options.status_out = answered ? static_cast<int>(result.status) : 0;
    deliver_response_cookies(block, options.cookies, options.cookies_out, options.auto_merge);
    return answered ? std::move(result.body) : Bytes();
}

}  // namespace lanhe
