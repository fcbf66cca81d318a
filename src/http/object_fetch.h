#pragma once
// A request routine with a time-out, proxy authentication, the numeric status and the use of
// a caller's own request object.
#include "http/http_settings.h"
#include "text/types.h"

namespace lanhe {

class CancelToken;

// A request object a caller may keep and hand to several calls, one thread at a time. It
// holds no connection between calls, only the handle that carries out the request.
class RequestObject {
public:
    RequestObject();
    ~RequestObject();
    RequestObject(const RequestObject&) = delete;
    RequestObject& operator=(const RequestObject&) = delete;

    bool valid() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }

private:
    void* handle_;
};

struct ObjectFetchOptions {
    int method = 0;
    Text body_text{};             // request body as text
    Text* cookies = nullptr;      // in/out: sent, then merged when `auto_merge` is true
    Text* cookies_out = nullptr;  // the response's cookies (merged when `cookies` is given)
    Text headers{};               // extra request header lines, separated by "\r\n"
    Text* headers_out = nullptr;  // the response's headers (status line excluded)
    int* status_out = nullptr;    // numeric HTTP status; 0 when no response arrived
    bool no_redirect = false;
    Bytes body_bytes{};  // when not empty, sent instead of `body_text`
    Text proxy{};        // empty: no proxy
    int timeout_s = 0;   // -1: the object's own time-outs; below 1 means 15 seconds
    Text proxy_user{};
    Text proxy_password{};
    int proxy_auth = 1;  // 1: send Basic proxy credentials; anything else: none
    RequestObject* request_object = nullptr;  // used instead of a fresh one when given
    bool auto_merge = true;
    CancelToken* cancel = nullptr;  // lets another thread end the request
};

// The limits for a `timeout_s` argument: `timeout_s` seconds for each phase, 15 below 1, and
// for -1 the request object's own (60 s to connect, 30 s to receive).
TransferLimits object_limits(int timeout_s);

// The response body; empty when the request object cannot be made or nothing came back.
Bytes http_fetch_object(const HttpSettings& http, const Text& url,
                        const ObjectFetchOptions& options = {});

}  // namespace lanhe
