#pragma once
// What follows once the main window is on screen.
namespace lanhe {

class Program;
class Tray;

// Puts the tray icon up, then starts the start-up sequence (start_up), so that the window
// answers the user while the greetings play and pause.
void handle_created(Program& program, Tray& tray);

}  // namespace lanhe
