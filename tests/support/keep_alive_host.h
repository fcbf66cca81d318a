#pragma once
// A plain HTTP/1.1 host on 127.0.0.1 that keeps its connections open between requests, as
// the services do, and answers every request with a short "200 OK" reply. It records each
// request's bytes as they arrived and counts the connections it was given, so that tests see
// whether a client reused a connection. How it treats a connection:
//
//   Keep             answers every request and keeps the connection open
//   CloseAfterReply  closes each connection after its first reply, without saying so in the
//                    reply (no "Connection: close"), as a server does whose idle limit ran out
//   DropSecond       answers a connection's first request; takes the second and closes the
//                    connection without a reply (a server that broke down while working on it)
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lanhe::test {

class KeepAliveHost {
public:
    enum class Mode { Keep, CloseAfterReply, DropSecond };

    explicit KeepAliveHost(Mode mode = Mode::Keep, std::string reply_body = "kept");
    ~KeepAliveHost();
    KeepAliveHost(const KeepAliveHost&) = delete;
    KeepAliveHost& operator=(const KeepAliveHost&) = delete;

    std::string url(const std::string& path = "/") const;
    int connections() const;
    // Every request as received (head and body), in arrival order.
    std::vector<std::string> requests() const;
    // Waits (up to `limit` of real time) until `count` connections have been closed by the
    // host; whether they were.
    bool wait_for_closed(int count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    void accept_loop();
    void serve(int client);
    bool read_request(int client, std::string& pending, std::string& request);

    Mode mode_;
    std::string reply_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int connections_ = 0;
    int closed_ = 0;
    std::vector<std::string> requests_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace lanhe::test
