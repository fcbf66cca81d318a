#pragma once
// The real lanhe-monitor, copied into a folder of its own (where it keeps sz.ini and writes
// Restart.sh), started against the sandbox with shortened waits and no sound device; for the
// end-to-end tests and the benchmarks.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/sandbox_process.h"

namespace lanhe::testing {

class ProgramProcess {
public:
    // `settings`: "NAME=value" environment settings that add to, or replace, the usual ones;
    // `prepare` runs on the program's folder before the program starts (to leave sz.ini there).
    explicit ProgramProcess(SandboxProcess& sandbox, std::vector<std::string> settings = {},
                            const std::function<void(const std::filesystem::path&)>& prepare = {});
    // Ends every process that runs this copy of the program, a relaunched one too.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& program() const { return program_; }

    // Processes running this copy of the program.
    std::vector<pid_t> running() const;
    // Waits for the first process to end; its exit code, or -1 when it did not end in time.
    int wait_for_exit(std::chrono::milliseconds limit);

private:
    std::filesystem::path folder_;
    std::filesystem::path program_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace lanhe::testing
