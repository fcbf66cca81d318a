#pragma once
// The monitor thread, started once the login is complete.
namespace lanhe {

class Program;

// Starts monitor_loop on the program's signed-in session and window, with the restart for a
// lost session, on a worker the program joins when it ends; and the speech token and the
// missing clips are fetched ahead.
void start_monitor_thread(Program& program);

}  // namespace lanhe
