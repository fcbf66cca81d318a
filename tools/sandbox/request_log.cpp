/*
 * Keeps the requests with their times, and the violations found in them, and gives both out as
 * JSON. record numbers a request, and that number later leads replied and violation back to it.
 * One mutex guards both lists and the counter, and times are milliseconds since the log was made,
 * on a clock that never goes back.
 */
#include "request_log.h"

#include <algorithm>
#include <cstdio>

namespace sandbox {

namespace {

constexpr std::size_t kMaxEntries = 200000;

// The log is JSON: a body that is not UTF-8 (a client bug) still shows, with its bad bytes
// replaced.
std::string printable(const std::string& text) {
    if (is_valid_utf8(text)) return text;
    std::string shown;
    for (unsigned char byte : text) shown += byte < 0x80 ? static_cast<char>(byte) : '?';
    return shown;
}

}  // namespace

RequestLog::RequestLog() : start_(std::chrono::steady_clock::now()) {}

double RequestLog::now_ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

// Writes the number into the caller's request before storing a copy, so record must come before
// replied or violation.
long RequestLog::record(Request& request) {
    std::lock_guard lock(mutex_);
    request.seq = next_seq_++;
    // A sandbox left running for days keeps the latest requests only.
    if (entries_.size() >= kMaxEntries)
        entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
    entries_.push_back({request, request.header("Host"), now_ms(), 0});
    return request.seq;
}

void RequestLog::replied(long seq) {
    std::lock_guard lock(mutex_);
    // Searches from the newest, where a request just answered is likely to be. An entry dropped or
    // cleared meanwhile is passed over silently.
    auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                              [seq](const Entry& entry) { return entry.request.seq == seq; });
    if (found != entries_.rend()) found->replied_ms = now_ms();
}

// Violations and the numbering stay, so numbers are not used again and a caller's since value
// still holds.
void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t RequestLog::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

nlohmann::ordered_json RequestLog::requests_json(long since) const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& entry : entries_) {
        const Request& request = entry.request;
        if (request.seq <= since) continue;
        // An array of [name, value] pairs keeps the order and any repeated header, which an object
        // would lose.
        nlohmann::ordered_json headers = nlohmann::ordered_json::array();
        for (const auto& [name, value] : request.headers)
            headers.push_back({printable(name), printable(value)});
        list.push_back({{"seq", request.seq},
                        {"listener", request.listener},
                        {"method", printable(request.method)},
                        {"host", printable(entry.host)},
                        {"path", printable(request.path)},
                        {"query", printable(request.query)},
                        {"headers", headers},
                        {"raw_head", printable(request.head)},
                        {"body", printable(request.body)},
                        {"connection", request.connection},
                        {"received_ms", entry.received_ms},
                        {"replied_ms", entry.replied_ms}});
    }
    return list;
}

// Also printed at once, so it shows without asking for the JSON.
void RequestLog::violation(const Request& request, const std::string& what) {
    std::lock_guard lock(mutex_);
    violations_.push_back({request.seq, request.listener, request.path, what});
    std::fprintf(stderr, "lanhe-sandbox: violation in request %ld (%s %s): %s\n", request.seq,
                 request.listener.c_str(), printable(request.path).c_str(), what.c_str());
}

std::size_t RequestLog::violation_count() const {
    std::lock_guard lock(mutex_);
    return violations_.size();
}

nlohmann::ordered_json RequestLog::violations_json() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Violation& violation : violations_)
        list.push_back({{"seq", violation.seq},
                        {"listener", violation.listener},
                        {"path", printable(violation.path)},
                        {"what", printable(violation.what)}});
    return list;
}

}  // namespace sandbox
