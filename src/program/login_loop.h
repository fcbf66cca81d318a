#pragma once
// The login thread: waits for the QR code to be scanned and confirmed, then opens the
// monitoring layout and starts the monitor thread.
#include <chrono>

#include "text/types.h"

namespace lanhe {

class Program;
struct ProgramTimings;

// The window's outer width in the monitoring layout (label, check box and list uncovered).
inline constexpr int MONITORING_WIDTH = 730;

// Polls the login until it is completed, then runs start_monitoring and returns; returns as
// well once the user quits (the session then answers nothing more).
void login_loop(Program& program);

// The pause before the next login poll, given the pause before this one and whether this
// poll got an answer: none while the service answers; after a failure the first retry pause,
// doubling with every further failure up to the longest (ProgramTimings).
std::chrono::milliseconds next_poll_pause(const ProgramTimings& timings,
                                          std::chrono::milliseconds pause, bool answered);

// "亲爱的" + the nickname + "，欢迎您使用微信收款监控系统": the caption while monitoring.
Text welcome_caption(const Text& nick_name);

// After a lost session that no relaunch could follow: this process signs in anew as at start,
// the session's old login emptied, a fresh QR code under the status saying that the restart
// failed, and the login thread started again. On the thread that lost the session.
void login_again(Program& program);
// Initialises the signed-in session, keeps it for the next start, and opens the monitoring.
void start_monitoring(Program& program);
// Widens the window, greets the user by nickname in the caption, reports the watch (with
// `how` in the status line, when given) and starts the monitor thread.
void open_monitoring(Program& program, const Text& nick_name, const Text& how = {});

}  // namespace lanhe
