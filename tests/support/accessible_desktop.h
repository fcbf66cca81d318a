#pragma once
// A desktop of a test's own that a screen reader can read: a virtual display (Xvfb), a session
// bus, and through it the accessibility bus (started on demand by the bus). Each runs in a
// process group of its own, ended with everything it started when the object goes. Programs
// started with environment() show their windows there and expose them through AT-SPI.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lanhe::testing {

class AccessibleDesktop {
public:
    AccessibleDesktop();
    ~AccessibleDesktop();
    AccessibleDesktop(const AccessibleDesktop&) = delete;
    AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

    // Whether the display and the session bus are up.
    bool ready() const { return !display_.empty() && !bus_address_.empty(); }

    // Starts a window manager (openbox) on the display, for tests of what only a window
    // manager does (minimising, frames); true once it has taken the display.
    bool start_window_manager();

    // "NAME=value" settings for a Qt program on this desktop, accessibility switched on.
    std::vector<std::string> environment() const;

    // The accessible descriptions of the controls of the application `pid` named as the keys
    // of `expected`, read through AT-SPI once each holds its expected part, or when `limit`
    // runs out (a control not found reads "(not found)"). A reader that hangs is ended.
    std::map<std::string, std::string> read(pid_t pid,
                                            const std::map<std::string, std::string>& expected,
                                            std::chrono::seconds limit);

private:
    // Starts `argv` in a new process group; its first line on the pipe at descriptor 3 (empty
    // at once unless `wait_for_line`).
    std::string start(std::vector<std::string> argv, std::vector<std::string> settings,
                      bool wait_for_line = true);

    std::vector<pid_t> groups_;
    std::string display_;
    std::string bus_address_;
    std::string runtime_;  // the buses' sockets
};

}  // namespace lanhe::testing
