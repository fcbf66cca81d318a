#include "monitor_thread.h"

#include <thread>

#include "login_loop.h"
#include "monitor/monitor_loop.h"
#include "program_state.h"
#include "restart_program.h"

namespace lanhe {

void start_monitor_thread()
{
    // The thread may run until the very end of the process, so its context is never freed.
    auto* context = new MonitorContext{*globals.session, *globals.window, globals.is_quitting,
                                       [] { restart_program(); }};
    context->lost_after = globals.timings.sync_lost_after;
    context->caption = welcome_caption(globals.session->nick_name);
    std::thread([context] { monitor_loop(*context); }).detach();
}

}  // namespace lanhe
