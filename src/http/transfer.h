#pragma once
// The engine under the three request routines: one HTTP(S) exchange on the platform's HTTP
// library (libcurl on Linux, WinHTTP on Windows), on a fresh connection or on one kept by a
// connection pool, with exactly the header lines given, waiting so that a cancel token can
// end it at once. Certificates and host names are always verified.
#include <string>
#include <vector>

#include "http/http_settings.h"
#include "http/network_failure.h"
#include "text/types.h"

namespace lanhe {

class CancelToken;
class ConnectionPool;

struct TransferRequest {
    std::string url;
    std::string verb;        // "GET", "POST", ...
    bool send_body = false;  // HEAD never sends one
    Bytes body;
    std::string user_agent;                  // sent unless the header lines carry one; empty: none
    std::vector<std::string> headers;        // request header lines, in order, without line breaks
    std::vector<std::string> proxy_headers;  // lines for the proxy only
    bool follow_redirects = true;
    std::string proxy;        // empty: a direct connection
    std::string server_user;  // Basic credentials, used when both parts are given
    std::string server_password;
    std::string proxy_user;
    std::string proxy_password;
    TransferLimits limits{30'000, 60};
    std::string ca_file;       // an extra CA bundle (libcurl only); empty: the system's alone
    std::size_t max_body = 0;  // a longer body fails the exchange; 0: 64 MiB
    CancelToken* cancel = nullptr;
    void* easy_handle = nullptr;            // a caller's request object's handle; null: a fresh one
    ConnectionPool* connections = nullptr;  // kept connections; null: a fresh one, closed after
};

// Where an exchange stopped, in the order of its steps.
enum class TransferStage {
    done,
    platform,    // the HTTP library cannot be initialised
    session,     // no handle for the request
    connection,  // no handle to wait on the network with
    request,     // the address, verb, body or proxy were refused
    timeouts,
    credentials,
    redirects,
    headers,
    send,     // no connection, or the TLS handshake failed
    receive,  // connected, but no response arrived
    read,     // the response broke off (headers and a part of the body arrived)
    cancelled,
};

struct TransferResult {
    TransferStage stage = TransferStage::done;
    long status = 0;           // of the final response; 0 when none arrived
    std::string header_block;  // the final response's status line and headers, raw
    Bytes body;
    // What kept the exchange from an answer; none when it was answered or cancelled.
    NetworkFailure failure = NetworkFailure::none;
    // A body past the limit: the length its response announced, else the limit + 1; 0 else.
    std::size_t too_long = 0;

    bool failed() const { return stage != TransferStage::done; }
    // A response's headers arrived (possibly with a broken body).
    bool responded() const { return stage == TransferStage::done || stage == TransferStage::read; }
};

// Initialises the HTTP library once for the process; false when it cannot be.
bool transfer_ready();

TransferResult run_transfer(const TransferRequest& request);

}  // namespace lanhe
