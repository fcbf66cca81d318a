#pragma once
// The window thread's event loop as the program's core sees it: whether a call is on that
// thread, its events processed during a wait there, and its end. The Qt program gives its
// application's loop; tests and the workers without a window give none.
#include <functional>

namespace lanhe {

class WindowLoop {
public:
    virtual ~WindowLoop() = default;
    virtual bool on_window_thread() const = 0;
    // On the window thread: processes its events until `done` says so, looked at on a short
    // tick and after every event.
    virtual void run_until(const std::function<bool()>& done) = 0;
    // From any thread: the loop ends with `exit_code` once it has done what was asked of it
    // before.
    virtual void end(int exit_code) = 0;
};

}  // namespace lanhe
