#pragma once
// A local HTTP or HTTPS server for tests, on cpp-httplib, listening on 127.0.0.1 at a port
// the system picks. It records every request exactly as it arrived on the wire: the request
// line, the header lines in their order and spelling, and the body bytes.
//
//   LocalServer server;                       // or LocalServer(LocalServer::Scheme::https)
//   server.handlers().Get("/a", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hello", "text/plain");
//   });
//   server.start();
//   ... fetch server.url("/a") ...
//   EXPECT_EQ(server.last_request().request_line, "GET /a HTTP/1.1");
//
// Each connection carries one request (the server closes it after its reply), so a client
// that follows a redirect opens a new connection and every request gets its own record.
// The HTTPS server presents a certificate of TestCa (support/test_ca.h).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace lanhe::test {

struct ReceivedRequest {
    std::string request_line;  // "POST /a?b=1 HTTP/1.1"
    std::string method;
    std::string target;                                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;

    // "Name: value" for each header, in order.
    std::vector<std::string> header_lines() const;
    // The names alone, in order.
    std::vector<std::string> header_names() const;
    // The first header of that name (letter case ignored); empty when there is none.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

class LocalServer {
public:
    enum class Scheme { http, https };

    explicit LocalServer(Scheme scheme = Scheme::http);
    // Releases handlers waiting in hold(), then stops the server.
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Register handlers here before start().
    httplib::Server& handlers() { return *server_; }

    void start();
    int port() const { return port_; }
    std::string host() const;                              // "127.0.0.1:port"
    std::string url(const std::string& path = "/") const;  // "http(s)://127.0.0.1:port" + path

    std::vector<ReceivedRequest> requests() const;
    std::size_t request_count() const;
    // The latest request; an empty record when none has come.
    ReceivedRequest last_request() const;
    // Waits until at least `count` requests have come, or `limit` passes.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

    // For a handler that keeps its reply back (a long poll, a dead server): waits until
    // `limit` passes or the server is being stopped; true when it is being stopped.
    bool hold(std::chrono::milliseconds limit);

    // Used by the connection code: stores one request as received.
    void record(ReceivedRequest request);

private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<ReceivedRequest> requests_;
};

}  // namespace lanhe::test
