#pragma once
// What the whole program shares: the one session, the login's uuid, cookies and picture, the
// quitting flag, and the window as the worker threads see it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/window_view.h"
#include "session/wx_session.h"
#include "types.h"

namespace lanhe {

// The program's waits. Tests shorten them; the program keeps these values.
struct ProgramTimings {
    std::chrono::milliseconds greeting_pause{4000};  // between the two greetings at start
    std::chrono::milliseconds poll_retry_first{1000};  // after a login poll that got no reply
    std::chrono::milliseconds poll_retry_max{30000};   // the longest of those pauses
    // Sync checks without the service's answer before the window says so ([network] lost_after_s).
    std::chrono::milliseconds sync_lost_after{std::chrono::seconds(120)};
};

// The program's timings; LANHE_GREETING_PAUSE_MS, when set to a number of milliseconds,
// replaces the greeting pause (the tests that start the program shorten it so).
ProgramTimings timings_from_environment();

struct ProgramState {
    // Used by one thread at a time: the start-up sequence, then the login thread, then the
    // monitor thread (the quit sequence's logout excepted; the session guards itself).
    std::unique_ptr<WxSession> session;
    Text login_uuid;
    Text login_cookies;
    Bytes avatar_image;
    std::atomic<int> is_quitting{0};

    WindowView* window = nullptr;
    ProgramTimings timings;

    // When set, started in place of the monitor thread (tests watch the login alone).
    std::function<void()> start_monitor_thread;

    // Set once a worker thread may be inside the session, which from then on lives until the
    // process ends, and once the login thread no longer uses the login's texts.
    std::atomic<bool> workers_started{false};
    std::atomic<bool> login_finished{false};
};

extern ProgramState globals;

// The clean-up of the normal exit path: frees the session and the program-wide texts, each
// only once no worker thread can still use it (what one might use is left to the end of the
// process). Runs once, however often called.
void release_globals();

}  // namespace lanhe
