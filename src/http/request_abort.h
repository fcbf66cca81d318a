#pragma once
// Cutting requests short from another thread. The owner (the session) keeps one CancelToken,
// hands its address to every request through the options, and calls cancel() when it quits:
// the request in flight ends within a fraction of a second and fails, and every later request
// given the same token fails at once until reset() re-arms it.
#include <atomic>
#include <mutex>
#include <vector>

namespace lanhe {

class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Safe from any thread, any number of times.
    void cancel();
    // Lets requests given this token run again.
    void reset();
    bool cancelled() const;

    // Used by the transfer engine: a request in flight registers what it waits on (a libcurl
    // multi handle; on Windows an event), so that cancel() can wake it. attach() returns false
    // (and registers nothing) when the token is already cancelled.
    bool attach(void* waiter);
    void detach(void* waiter);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<void*> waiting_;
};

}  // namespace lanhe
