#pragma once
// The monitor thread: watches the signed-in session for pay receipt notices.
#include <atomic>
#include <functional>

#include "platform/window_view.h"

namespace lanhe {

class WxSession;

struct MonitorContext {
    WxSession& session;
    WindowView& window;
    const std::atomic<int>& is_quitting;     // set by the quit sequence on the window thread
    std::function<void()> restart_program;   // ends the process when the relaunch takes place
};

// Runs until the process ends (or until a restart could not take place).
void monitor_loop(MonitorContext& context);

}  // namespace lanhe
