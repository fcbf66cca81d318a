#pragma once
// Waits for another thread to bring something about, with a bound generous enough never to be
// reached on a loaded machine. For results of threads only: how long something takes is judged
// through the fake clock, never by this.
#include <chrono>
#include <functional>
#include <thread>

namespace lanhe::test {

inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace lanhe::test
