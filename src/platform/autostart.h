#pragma once
// Starting the program with the desktop session: a desktop entry in the user's autostart
// folder, which every freedesktop.org desktop (GNOME, KDE, Xfce, LXQt) runs at login. On
// Windows the entry is a value of the user's Run key, and its path names the key under
// HKEY_CURRENT_USER and the value: "Software\...\Run\lanhe-monitor".
#include <string>

namespace lanhe {

// $XDG_CONFIG_HOME/autostart/lanhe-monitor.desktop, or ~/.config/autostart/… when
// $XDG_CONFIG_HOME is unset or not absolute; on Windows the value "lanhe-monitor" of
// Software\Microsoft\Windows\CurrentVersion\Run.
std::string autostart_entry_path();

// Whether the entry at `entry_path` starts the program: it exists and neither hides itself
// ("Hidden=true") nor is switched off ("X-GNOME-Autostart-enabled=false"); on Windows, nor
// switched off in Task Manager (Explorer's StartupApproved note beside the Run key).
bool autostart_enabled(const std::string& entry_path);

// Writes the entry starting `executable` (its folder made when missing); false when the entry
// could not be written or the path cannot stand in one (a line break; on Windows a quote).
bool enable_autostart(const std::string& entry_path, const std::string& executable);

// Removes the entry; true when it is gone.
bool disable_autostart(const std::string& entry_path);

// `argument` as one argument of a desktop entry's Exec key: quoted, with the characters the
// quoting reserves escaped, "%" doubled, and backslashes escaped again for the key's string
// value.
std::string desktop_exec_argument(const std::string& argument);

}  // namespace lanhe
