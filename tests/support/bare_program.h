#pragma once
// The real lanhe-monitor run once as a command, the way a shop runs its flags from a shell:
// with nothing of the test's environment (no display, no platform setting), in a folder whose
// config.ini it reads.
#include <filesystem>
#include <string>
#include <vector>

namespace lanhe::testing {

struct CommandRun {
    int exit_code = -1;  // -1: ended by a signal
    std::string out;
    std::string errors;
};

// lanhe-monitor with `arguments`, run in `folder` with LANHE_CONFIG=folder/config.ini; its
// output and errors are left in out.txt and errors.txt there. `size_limit`: the shell's
// `ulimit -f` (512-byte blocks) first, when not empty.
CommandRun run_bare_program(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments,
                            const std::string& size_limit = {});

}  // namespace lanhe::testing
