/*
 * Runs a private copy of the program in its own folder and keeps track of the processes started
 * from it. The constructor copies the binary, calls `prepare`, assembles the environment and
 * spawns the program with its output going to program.log. Because the copy's path belongs to this
 * object alone, running() can recognise its processes by their executable, even those that the
 * first process started. pid_ and reaped_ cover only the first process, the one this object can
 * wait for.
 */
#include "support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;

fs::path make_folder(const char* what) {
    // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / what).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder from " + pattern);
    return pattern;
}

}  // namespace

ProgramProcess::ProgramProcess(SandboxProcess& sandbox, std::vector<std::string> extra,
                               const std::function<void(const fs::path&)>& prepare)
    : folder_(make_folder("lanhe-program")), program_(folder_ / "lanhe-monitor") {
    fs::copy_file(LANHE_BINARY_DIR "/src/app/lanhe-monitor", program_);
    if (prepare) prepare(folder_);
    std::vector<std::string> settings = {"LANHE_CONFIG=" + sandbox.config_path(),
                                         "LANHE_GREETING_PAUSE_MS=0", "LANHE_RESTART_WAIT_MS=200",
                                         "QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (const std::string& setting : extra) {
        const auto same_name = [&](const std::string& usual) {
            return usual.substr(0, usual.find('=')) == setting.substr(0, setting.find('='));
        };
        // Dropping the earlier entry makes the last one win: "LANHE_RESTART_WAIT_MS=50" removes
        // the usual 200, and a second extra of that name would remove the 50.
        std::erase_if(settings, same_name);
        settings.push_back(setting);
    }
    std::vector<char*> environment;
    // These pointers lead into the strings of settings, which must not change from here until the
    // spawn.
    for (std::string& setting : settings) environment.push_back(setting.data());
    // Inherited LANHE_ variables are left out even when no setting replaces them, so the caller's
    // shell cannot alter a test.
    for (char** inherited = environ; *inherited; ++inherited) {
        const std::string setting = *inherited;
        const std::string name = setting.substr(0, setting.find('='));
        const auto given = [&](const std::string& own) {
            return own.substr(0, own.find('=')) == name;
        };
        // A test's own display or bus replaces the inherited one rather than shadowing it.
        if (name.rfind("LANHE_", 0) != 0 && name != "QT_QPA_PLATFORM" &&
            name != "SDL_AUDIODRIVER" && std::none_of(settings.begin(), settings.end(), given))
            environment.push_back(*inherited);
    }
    environment.push_back(nullptr);
    const std::string log = (folder_ / "program.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Needs descriptor 1 to be open on the log already, so it has to follow the addopen.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string path = program_.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environment.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ProgramProcess::~ProgramProcess() {
    // Kills relaunched processes as well as the first. The wait is skipped once wait_for_exit has
    // collected the first one.
    for (pid_t pid : running()) kill(pid, SIGKILL);
    if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::vector<pid_t> ProgramProcess::running() const {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Processes can vanish during the scan and others may not be readable; the link then comes
        // back empty and does not match.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == program_)
            found.push_back(std::stoi(name));
    }
    return found;
}

int ProgramProcess::wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // Death by a signal gives -1, the same as running out of time.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

}  // namespace lanhe::testing
