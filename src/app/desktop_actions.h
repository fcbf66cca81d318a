#pragma once
// What the tray menu and the window do for the desktop around the program: the voice box kept
// in sz.ini, "设置" opening the settings dialog, and "开机自动启动" writing or removing the
// program's autostart entry.
#include <string>

#include "settings_dialog.h"

namespace lanhe {

class MainWindow;
class Program;
class Tray;

// The autostart entry and the executable it starts.
struct AutostartPlace {
    std::string entry;
    std::string executable;
};

// The user's own entry, starting the running executable.
AutostartPlace autostart_place();

// "试听" with the program's hosts, connections, audio and clock but the dialog's settings, on
// a voice of its own, so that the program's kept access token stays as it is.
SettingsDialog::Trial trial_voice(Program& program);

void connect_desktop_actions(Program& program, MainWindow& window, Tray& tray,
                             SettingsDialog& settings, AutostartPlace autostart);

// Once the window is on screen: with `[window] start_minimised`, it goes into the tray as the
// close button puts it there (minimised where the desktop has no tray).
void start_in_tray_if_asked(const Program& program, MainWindow& window);

}  // namespace lanhe
