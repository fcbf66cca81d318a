#pragma once
// The monitor thread, started once the login is complete.
namespace lanhe {

// Starts monitor_loop on the signed-in session and the window, with the restart for a lost
// session; nobody waits for the thread, which runs until the process ends.
void start_monitor_thread();

}  // namespace lanhe
