#pragma once
// The program's sense of time. Every wait of the program goes through a Clock, so that tests
// replace it and never wait for real; and through a StopSignal, so that quitting ends it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lanhe {

// Raised once by the thread that ends the work (the quit sequence); seen by every worker that
// waits, which then gives up its wait at once.
class StopSignal {
public:
    void request_stop();
    bool stop_requested() const { return stopped_.load(); }
    // Waits up to `pause` of real time for the stop; true when it was requested.
    bool wait_for_stop(std::chrono::milliseconds pause) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::atomic<bool> stopped_{false};
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for pauses and limits.
    virtual std::chrono::steady_clock::time_point steady_now() const = 0;
    // Calendar time, for time stamps and for what is kept on disk.
    virtual std::chrono::system_clock::time_point system_now() const = 0;
    // Pauses for `pause` unless `stop` is raised first; true when the whole pause passed.
    virtual bool sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) = 0;
};

// The machine's own clocks.
class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    bool sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) override;
};

}  // namespace lanhe
