/*
 * Runs an httplib server on a thread of its own for the life of the object. The constructor
 * returns only once the server is running, so host() can be used at once. Requests are handled on
 * the server's threads while the test calls set_reply() and targets(), so mutex_ guards reply_ and
 * targets_.
 */
#pragma once
// A local HTTP server standing in for a speech address: it answers every request with the
// reply the test sets and keeps the request targets it saw.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/types.h"

namespace lanhe::testing {

class SpeechServer {
public:
    struct Reply {
        int status = 200;
        std::string content_type = "audio/mpeg";
        std::string body = "ID3\x03 an mp3 file";
    };

    SpeechServer() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Noted before the reply goes out, so a client that has its answer finds its target
            // listed.
            targets_.push_back(request.target);
            response.status = reply_.status;
            response.set_content(reply_.body, reply_.content_type.c_str());
        });
        // Bound before the thread starts, so port_ is settled and needs no lock.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~SpeechServer() {
        // Makes listen_after_bind() return; without it the join would not end.
        server_.stop();
        thread_.join();
    }

    SpeechServer(const SpeechServer&) = delete;
    SpeechServer& operator=(const SpeechServer&) = delete;

    Text host() const { return "127.0.0.1:" + std::to_string(port_); }

    void set_reply(const Reply& reply) {
        std::lock_guard lock(mutex_);
        reply_ = reply;
    }

    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    Reply reply_;
    std::vector<std::string> targets_;
};

}  // namespace lanhe::testing
