#pragma once
// A request routine that reports each failing step through a numbered failure text, supports
// Basic credentials and explicit time-outs, reports redirects and decodes the page by the
// character set its meta tag declares.
#include "http/http_settings.h"
#include "types.h"

namespace lanhe {

class CancelToken;

struct WinHttpFetchOptions {
    int method = 0;
    Text body_text{};               // sent as its bytes, whatever the method
    Text* cookies = nullptr;      // in/out: sent, then merged when `auto_merge` is true
    Text* cookies_out = nullptr;  // the response's cookies (merged when `cookies` is given)
    Text headers{};                 // extra request header lines, separated by "\r\n"
    Text* headers_out = nullptr;  // the final response's raw header block
    bool no_redirect = false;
    Text server_user{};             // Basic credentials, used only when both are given
    Text server_password{};
    Text proxy{};                   // empty: no proxy
    Text proxy_user{};              // Basic proxy credentials, used only when both are given
    Text proxy_password{};
    int timeout_s = 0;            // per phase; below 1 means 30 seconds
    Text* location_out = nullptr;     // the response's Location value
    Text* status_text_out = nullptr;  // a failure text, or the status code and reason
    Bytes* body_out = nullptr;        // the raw response body
    bool auto_merge = true;
    CancelToken* cancel = nullptr;  // lets another thread end the request
};

// The failure texts, by number (700 to 713; there is no 706). Empty for other numbers.
Text winhttp_error(int code);

// The limits for a `timeout_s` argument: `timeout_s` seconds for each phase, 30 below 1.
TransferLimits winhttp_limits(int timeout_s);

// The response body as text, decoded from the character set its meta tag names; empty on
// every failure from 700 to 712 (outputs other than `status_text_out` are then untouched).
Text http_fetch_winhttp(const Text& url, const WinHttpFetchOptions& options = {});

}  // namespace lanhe
