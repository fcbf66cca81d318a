/*
 * Makes waiting something a quit can cut short: SystemClock sleeps on the StopSignal's condition
 * variable, so request_stop from another thread ends the pause early.
 */
#include "platform/clock.h"

namespace lanhe {

void StopSignal::request_stop() {
    {
        // Set under the lock, or a waiter between its check and its sleep would miss the
        // notification.
        std::lock_guard hold(mutex_);
        stopped_.store(true);
    }
    changed_.notify_all();
}

bool StopSignal::wait_for_stop(std::chrono::milliseconds pause) const {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, pause, [this] { return stopped_.load(); });
}

std::chrono::steady_clock::time_point SystemClock::steady_now() const {
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemClock::system_now() const {
    return std::chrono::system_clock::now();
}

bool SystemClock::sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) {
    return !stop.wait_for_stop(pause);
}

}  // namespace lanhe
