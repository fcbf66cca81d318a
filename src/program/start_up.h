#pragma once
// The start-up sequence: today's receipts from the ledger, the QR code, the
// greetings and the restart flag, then the login thread.
namespace lanhe {

class Program;
// The main window is on screen (and the tray icon up): shows today's list and fetches the QR
// code on a worker of the program's, so that the window answers the user while the greetings
// play and pause. The login thread starts once that is done.
void start_up(Program& program);

// Speaks the two greetings, the greeting pause apart, then, when the previous run ended in a
// restart, clears the flag in sz.ini and announces the restart. A quit during the pause ends
// it there (the flag stays for the next start).
void greet_and_check_restart(Program& program);

// Starts the login thread, which the program joins when it ends.
void start_login_thread(Program& program);

}  // namespace lanhe
