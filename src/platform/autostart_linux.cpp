/*
 * Switches the program's start at login on and off by writing or removing one desktop entry file,
 * and tells the state by reading that file again. Nothing is remembered in memory, so an edit made
 * by another program counts at the next query. Callers pass the path in; autostart_entry_path
 * gives the usual one.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/program_files.h"
#include "platform/replace_file.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr const char* ENTRY_NAME = "lanhe-monitor.desktop";

// Whether a line of the entry's own group sets `key` to `value` (case of the value ignored).
bool entry_says(const std::string& entry_path, std::string_view key, std::string_view value) {
    std::ifstream in(entry_path);
    bool in_entry_group = false;
    for (std::string line; std::getline(in, line);) {
        const std::string_view text = trim_blanks(line);
        if (text.starts_with('[')) {
            in_entry_group = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (!in_entry_group || equals == std::string_view::npos) continue;
        // Keys must match in case, values need not: "Hidden = TRUE" hides the entry, "hidden=true"
        // does not. `value` must therefore be passed in lower case.
        if (trim_blanks(text.substr(0, equals)) == key &&
            to_lower_text(trim_blanks(text.substr(equals + 1))) == value)
            return true;
    }
    return false;
}

}  // namespace

std::string autostart_entry_path() {
    return user_folders_from_environment().config + "/autostart/" + ENTRY_NAME;
}

bool autostart_enabled(const std::string& entry_path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(entry_path, error)) return false;
    return !entry_says(entry_path, "Hidden", "true") &&
           !entry_says(entry_path, "X-GNOME-Autostart-enabled", "false");
}

bool enable_autostart(const std::string& entry_path, const std::string& executable) {
    // A line break in the path would end the Exec line early and let the rest be read as further
    // lines of the entry.
    if (executable.empty() || executable.find_first_of("\r\n") != std::string::npos) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(entry_path).parent_path(), error);
    if (error) return false;
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=澜禾微信收款监控\n"
        "Comment=Lanhe receipt monitor\n"
        "Exec=" +
        desktop_exec_argument(executable) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return replace_file(entry_path, entry).ok();
}

bool disable_autostart(const std::string& entry_path) {
    std::error_code error;
    std::filesystem::remove(entry_path, error);
    // remove reports no error for a file that was not there, so disabling twice succeeds both
    // times.
    return !error && !std::filesystem::exists(entry_path, error);
}

}  // namespace lanhe
