#pragma once
// Hosts that misbehave, each on a port of 127.0.0.1 that it holds for as long as it lives, so
// that no other test can be handed the same port in between:
//
//   RefusingHost   bound and never listening: every connection is refused at once
//   SilentHost     takes every connection and never answers
//   ResettingHost  takes every connection and resets it at once
//   RawReplyHost   answers every request with the bytes given, exactly as they are
//
// host() gives "127.0.0.1:port", url() "http://127.0.0.1:port/"; connections() counts the
// connections taken so far.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lanhe::test {

class FakeHost {
public:
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    int port() const { return port_; }
    std::string host() const;
    std::string url() const;
    int connections() const { return connections_; }

protected:
    // Binds a port of its own; listens unless `listening` is false.
    explicit FakeHost(bool listening);
    ~FakeHost();

    // Takes connections on a thread of its own until the host goes, handing each to `serve`.
    // Called once, from the constructor of the kind of host.
    template <typename Serve>
    void accept_with(Serve serve) {
        thread_ = std::thread([this, serve] {
            for (int client; (client = next_connection()) >= 0;) {
                ++connections_;
                serve(client);
            }
        });
    }

    // Kept open until the host goes.
    void hold(int client);

private:
    int next_connection();

    int socket_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> held_;
};

class RefusingHost : public FakeHost {
public:
    RefusingHost() : FakeHost(false) {}
};

class SilentHost : public FakeHost {
public:
    SilentHost();
};

class ResettingHost : public FakeHost {
public:
    ResettingHost();
};

class RawReplyHost : public FakeHost {
public:
    explicit RawReplyHost(std::string reply);
};

}  // namespace lanhe::test
