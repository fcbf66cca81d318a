#pragma once
// The monitor thread, started once the login is complete.
namespace lanhe {

class Program;

// Starts monitor_loop on the program's session and window, with the restart for a lost
// session; nobody waits for the thread, which runs until the process ends.
void start_monitor_thread(Program& program);

}  // namespace lanhe
