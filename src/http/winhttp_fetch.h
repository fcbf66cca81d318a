#pragma once
// A request routine that reports each failing step through a numbered failure text, supports
// Basic credentials and explicit time-outs, reports redirects and decodes the page by the
// character set its meta tag declares.
#include <array>

#include "http/http_settings.h"
#include "http/network_failure.h"
#include "text/types.h"

namespace lanhe {

class CancelToken;

struct WinHttpFetchOptions {
    int method = 0;
    Text body_text{};             // sent as its bytes, whatever the method
    Text* cookies = nullptr;      // in/out: sent, then merged when `auto_merge` is true
    Text* cookies_out = nullptr;  // the response's cookies (merged when `cookies` is given)
    Text headers{};               // extra request header lines, separated by "\r\n"
    Text* headers_out = nullptr;  // the final response's raw header block
    bool no_redirect = false;
    Text server_user{};  // Basic credentials, used only when both are given
    Text server_password{};
    Text proxy{};       // empty: no proxy
    Text proxy_user{};  // Basic proxy credentials, used only when both are given
    Text proxy_password{};
    int timeout_s = 0;                // per phase; below 1 means 30 seconds
    Text* location_out = nullptr;     // the response's Location value
    Text* status_text_out = nullptr;  // a failure text, or the status code and reason
    Bytes* body_out = nullptr;        // the raw response body
    bool auto_merge = true;
    CancelToken* cancel = nullptr;          // lets another thread end the request
    NetworkFailure* failure_out = nullptr;  // why no response arrived; none when one did
};

struct WinHttpError {
    int code;
    const char* text;  // UTF-8; the program's texts are its GBK form
};

// The failure texts, by number (there is no 706).
inline constexpr std::array<WinHttpError, 13> WINHTTP_ERRORS = {{
    {700, "700 当前系统不支持WinHttp服务!"},
    {701, "701 解析URL地址失败!"},
    {702, "702 创建WinHttp会话失败!"},
    {703, "703 创建WinHttp连接失败!"},
    {704, "704 创建WinHttp请求失败!"},
    {705, "705 设置超时时间失败!"},
    {707, "707 设置代理凭证失败!"},
    {708, "708 禁止自动设置Cookies失败!"},
    {709, "709 重定向设置失败!"},
    {710, "710 设置协议头失败!"},
    {711, "711 发送请求失败!"},
    {712, "712 服务器未响应!"},
    {713, "713 读取数据失败!"},
}};

// The failure text of a number in GBK; empty for a number without one.
Text winhttp_error(int code);

// The limits for a `timeout_s` argument: `timeout_s` seconds for each phase, 30 below 1.
TransferLimits winhttp_limits(int timeout_s);

// The response body as text, decoded from the character set its meta tag names; empty on
// every failure from 700 to 712 (outputs other than `status_text_out` are then untouched).
Text http_fetch_winhttp(const HttpSettings& http, const Text& url,
                        const WinHttpFetchOptions& options = {});

}  // namespace lanhe
