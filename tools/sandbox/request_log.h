#pragma once
// Every request the service listeners received, in order, and every way in which a client's
// request fell short of what the service needs.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_message.h"

namespace sandbox {

class RequestLog {
public:
    RequestLog();

    // Gives the request its sequence number and keeps a copy.
    long record(Request& request);
    void replied(long seq);
    void clear();
    nlohmann::ordered_json requests_json(long since) const;
    std::size_t size() const;

    void violation(const Request& request, const std::string& what);
    nlohmann::ordered_json violations_json() const;
    std::size_t violation_count() const;

private:
    struct Entry {
        Request request;
        std::string host;
        double received_ms = 0;
        double replied_ms = 0;
    };
    struct Violation {
        long seq;
        std::string listener;
        std::string path;
        std::string what;
    };

    double now_ms() const;

    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_;
    long next_seq_ = 1;
    std::vector<Entry> entries_;
    std::vector<Violation> violations_;
};

}  // namespace sandbox
