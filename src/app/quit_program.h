#pragma once
// The end of the program chosen by the user: the tray menu's "关闭", or SIGTERM / SIGINT.
#include <functional>

namespace lanhe {

class Program;

// With the tray icon already gone: marks the program as quitting, so that the monitor does not
// restart it when it sees the session end, ends every wait of the worker threads, signs out
// on the server and ends the window thread's event loop with exit code 0. Runs on the window
// thread.
void quit_program(Program& program);

// Makes SIGTERM and SIGINT run `quit` on the window thread (the tray menu's quit sequence).
// Call once, on the window thread, with the application object in place.
void quit_on_termination_signals(std::function<void()> quit);

}  // namespace lanhe
