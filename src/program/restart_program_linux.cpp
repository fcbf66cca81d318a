#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/process.h"
#include "program/restart_program.h"

namespace lanhe {
namespace {

// Where the package puts the program.
const std::string PACKAGED_PROGRAM = "/usr/bin/lanhe-monitor";

// A word the shell takes as it stands: inside single quotes nothing is special, and a
// single quote itself is closed, escaped and reopened.
std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

const std::string RESTART_SCRIPT = "Restart.sh";

Text short_path_name(const Text& name) {
    return name;
}

std::string restart_script_text(const std::string& program_path, int count) {
    return "#!/bin/sh\n"
           "sleep " +
           std::to_string(restart_pause_count(count)) +
           "\n"
           "setsid -f " +
           shell_quoted(program_path) +
           " </dev/null >/dev/null 2>&1\n"
           "rm -f -- \"$0\"\n";
}

bool start_restart_script(const std::string& script, const std::string& folder) {
    return start_detached_process("/bin/sh", {script}, folder);
}

bool is_program_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> installed_program_paths() {
    std::vector<std::string> paths{LANHE_INSTALLED_PROGRAM};
    if (paths.front() != PACKAGED_PROGRAM) paths.push_back(PACKAGED_PROGRAM);
    return paths;
}

}  // namespace lanhe
