#pragma once
// One running copy per user on Windows: a named mutex in the session's namespace
// ("Local\lanhe-monitor-<user>") that the first copy holds, and a named pipe of the same name
// on which it answers later starts. A later start finds the mutex taken, asks the running copy
// through the pipe to show its window, and ends. The mutex goes with the process that holds
// it, so a crash leaves nothing to take over. (The Linux program has a lock file and a local
// socket of its own.)
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lanhe {

class SingleInstanceLock {
public:
    // How long a later start may take: they are answered one at a time, and the others wait
    // for the pipe meanwhile.
    static constexpr std::chrono::milliseconds CLIENT_LIMIT{2000};

    // `name`: the mutex's and the pipe's (instance_name() for the program; another one for a
    // test); `client_limit`: how long a later start may stay connected before it is dropped.
    explicit SingleInstanceLock(const std::string& name,
                                std::chrono::milliseconds client_limit = CLIENT_LIMIT);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the mutex, trying for up to `wait` while another copy holds it (a relaunch waits
    // so for the copy it replaces): true when this copy now holds it, false when another
    // copy still does (or the mutex cannot be made).
    bool acquire(std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

    // Answers later starts from now on, on a thread of the lock's own: each one that asks
    // runs `show_window` there (so it must hand the work to the window's thread). False when
    // the pipe cannot be made, or the name's first pipe is already someone else's.
    bool listen(std::function<void()> show_window);

    // From a later start: asks the running copy to show its window, trying for up to `limit`
    // while it is still starting. True when it took the request. Ends at `limit` whatever the
    // other end does, and reads no more than one short line of it.
    bool ask_running_copy(std::chrono::milliseconds limit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// "lanhe-monitor-" and the user's name, letters and digits only, so that two users of one
// machine never share a copy (and a name never leaves the pipes' folder).
std::string instance_name();

}  // namespace lanhe
