#pragma once
// A TCP proxy on loopback that makes a distant link of a local server: every chunk waits half
// the round trip in each direction, and a new connection's first bytes wait one more round
// trip, as a TCP handshake over that link would make them. Bytes pass untouched (TLS included),
// each chunk on its own time stamp, so the delay adds latency without slowing throughput.
// Needs nothing but POSIX sockets and threads.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lanhe::testing {

class DelayProxy {
public:
    using Clock = std::chrono::steady_clock;

    // Forwards 127.0.0.1:port() to target_host:target_port (a numeric IPv4 address).
    // ready() is false when it could not listen. `listen_port` 0: a port the system picks.
    DelayProxy(const std::string& target_host, int target_port,
               std::chrono::milliseconds round_trip, int listen_port = 0);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    bool ready() const { return listen_socket_ >= 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Connections accepted so far, and the times at which they were.
    int connections() const;
    std::vector<Clock::time_point> accept_times() const;

    // Closes every connection and joins every thread; also done on destruction.
    void stop();

private:
    void accept_loop();
    void relay(int client, Clock::time_point accepted);

    std::string target_host_;
    int target_port_;
    Clock::duration half_trip_;
    int listen_socket_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};  // written once on stop: every poll of the proxy wakes up
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> accepted_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace lanhe::testing
