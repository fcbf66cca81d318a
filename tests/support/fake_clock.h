#pragma once
// A clock for tests: time moves only when the test advances it, and every pause the program
// asks for is recorded, so that waits are checked without being waited out.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace lanhe::testing {

class FakeClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    // Records the pause, then waits until the test has advanced the clock past its end or
    // `stop` is raised.
    bool sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) override;

    // Moves time on, waking the sleepers whose pause has passed.
    void advance(std::chrono::milliseconds time);
    // Sets the wall clock forward or back (NTP, a manual fix); the steady clock stays.
    void set_wall_clock_by(std::chrono::milliseconds change);
    // Every pause asked for so far, in order.
    std::vector<std::chrono::milliseconds> pauses() const;
    // Waits (in real time, up to `limit`) until `count` pauses have been asked for in all;
    // whether they were.
    bool wait_for_pauses(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Wakes sleepers so that they look at their stop signals again (call after raising one).
    void notify_stop();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::chrono::milliseconds elapsed_{0};
    std::chrono::milliseconds wall_change_{0};
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace lanhe::testing
