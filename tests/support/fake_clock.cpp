/*
 * Keeps simulated time as one elapsed offset added to two fixed starts, with a further offset for
 * the wall clock alone. A sleeper records its pause, then blocks until advance() has moved the
 * offset to its end. One mutex guards this state, and one condition variable wakes both sleepers
 * and a test waiting for pauses.
 */
#include "support/fake_clock.h"

namespace lanhe::testing {
namespace {

// How often a sleeper looks at its stop signal, which notifies only its own waiters.
constexpr std::chrono::milliseconds STOP_POLL{5};

// An arbitrary start, far from zero so that nothing mistakes it for "unset".
const std::chrono::steady_clock::time_point STEADY_START{std::chrono::hours(1000)};
const std::chrono::system_clock::time_point SYSTEM_START{std::chrono::seconds(1'700'000'000)};

}  // namespace

std::chrono::steady_clock::time_point FakeClock::steady_now() const {
    std::lock_guard hold(mutex_);
    return STEADY_START + elapsed_;
}

std::chrono::system_clock::time_point FakeClock::system_now() const {
    std::lock_guard hold(mutex_);
    return SYSTEM_START + elapsed_ + wall_change_;
}

bool FakeClock::sleep_for(std::chrono::milliseconds pause, const StopSignal& stop) {
    std::unique_lock hold(mutex_);
    pauses_.push_back(pause);
    changed_.notify_all();
    // Counted from the time at entry: with 200 ms elapsed, a pause of 500 ends once 700 is
    // reached, in one advance or several.
    const auto end = elapsed_ + pause;
    while (elapsed_ < end) {
        if (stop.stop_requested()) return false;
        // Waiting releases the mutex, without which advance() could never get in.
        changed_.wait_for(hold, STOP_POLL);
    }
    // A stop raised by the time the pause ends still gives false, even for a pause of zero, which
    // skips the loop.
    return !stop.stop_requested();
}

void FakeClock::advance(std::chrono::milliseconds time) {
    {
        std::lock_guard hold(mutex_);
        elapsed_ += time;
    }
    changed_.notify_all();
}

void FakeClock::set_wall_clock_by(std::chrono::milliseconds change) {
    std::lock_guard hold(mutex_);
    wall_change_ += change;
}

std::vector<std::chrono::milliseconds> FakeClock::pauses() const {
    std::lock_guard hold(mutex_);
    return pauses_;
}

bool FakeClock::wait_for_pauses(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, limit, [&] { return pauses_.size() >= count; });
}

void FakeClock::notify_stop() {
    changed_.notify_all();
}

}  // namespace lanhe::testing
