#pragma once
// The login thread: waits for the QR code to be scanned and confirmed, then opens the
// monitoring layout and starts the monitor thread.
namespace lanhe {

// The window's outer width in the monitoring layout (label, check box and list uncovered).
inline constexpr int MONITORING_WIDTH = 730;

// Polls the login until it is completed, then runs start_monitoring and returns.
void login_loop();

// Initialises the signed-in session, widens the window, greets the user by nickname in the
// caption and starts the monitor thread.
void start_monitoring();

}  // namespace lanhe
