#pragma once
// The machine's clock, keeping a record of every pause asked of it: for tests against real
// servers, where time must pass, that check the program's waits by what it asked for.
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace lanhe::testing {

class RecordingClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() const override {
        return clock_.steady_now();
    }
    std::chrono::system_clock::time_point system_now() const override {
        return clock_.system_now();
    }
    bool sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) override {
        {
            std::lock_guard hold(mutex_);
            pauses_.push_back(pause);
        }
        return clock_.sleep_for(pause, stop);
    }

    // Every pause asked for so far, in order.
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard hold(mutex_);
        return pauses_;
    }

private:
    SystemClock clock_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace lanhe::testing
