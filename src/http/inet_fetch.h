#pragma once
// The program's main request routine: one complete HTTP(S) request per call, on the calling
// thread, on a fresh connection, with the program's own cookie handling.
#include <array>

#include "http/http_settings.h"
#include "http/network_failure.h"
#include "text/types.h"

namespace lanhe {

class CancelToken;

// Request methods by number; a number outside the table means GET.
inline constexpr std::array<const char*, 8> HTTP_METHODS = {
    "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// The verb of a method number (GET for a number outside the table).
const char* method_verb(int method);

// The optional arguments, in their fixed order. Pointers are null when omitted; `cookies`
// given but empty differs from `cookies` omitted.
struct InetFetchOptions {
    int method = 0;
    Text body_text{};             // sent as its bytes; ignored for GET
    Text* cookies = nullptr;      // in/out: sent, then merged with the response's cookies
    Text* cookies_out = nullptr;  // the response's cookies (merged when `cookies` is given)
    Text headers{};               // extra request header lines, separated by "\r\n"
    Text* headers_out = nullptr;  // the final response's raw header block
    bool no_redirect = false;
    Bytes body_bytes{};  // when not empty, sent instead of `body_text`
    Text proxy{};        // empty: a direct connection
    bool auto_merge = true;
    CancelToken* cancel = nullptr;          // lets another thread end the request
    std::size_t max_body = 0;               // a longer response body gives no response; 0: 64 MiB
    NetworkFailure* failure_out = nullptr;  // why no response arrived; none when one did
    // Set when the body passed `max_body`: the length the response announced, else
    // max_body + 1; 0 otherwise.
    std::size_t* too_long_out = nullptr;
};

// The response body; empty when no response arrived (outputs are then left untouched).
Bytes http_fetch_inet(const HttpSettings& http, const Text& url,
                      const InetFetchOptions& options = {});

}  // namespace lanhe
