#pragma once
// Starting the program with the desktop session: a desktop entry in the user's autostart
// folder, which every freedesktop.org desktop (GNOME, KDE, Xfce, LXQt) runs at login.
#include <string>

namespace lanhe {

// $XDG_CONFIG_HOME/autostart/lanhe-monitor.desktop, or ~/.config/autostart/… when
// $XDG_CONFIG_HOME is unset or not absolute.
std::string autostart_entry_path();

// Whether the entry at `entry_path` starts the program: it exists and neither hides itself
// ("Hidden=true") nor is switched off ("X-GNOME-Autostart-enabled=false").
bool autostart_enabled(const std::string& entry_path);

// Writes the entry starting `executable` (its folder made when missing); false when the entry
// could not be written or the path cannot stand in one (a line break).
bool enable_autostart(const std::string& entry_path, const std::string& executable);

// Removes the entry; true when it is gone.
bool disable_autostart(const std::string& entry_path);

// `argument` as one argument of a desktop entry's Exec key: quoted, with the characters the
// quoting reserves escaped, "%" doubled, and backslashes escaped again for the key's string
// value.
std::string desktop_exec_argument(const std::string& argument);

}  // namespace lanhe
