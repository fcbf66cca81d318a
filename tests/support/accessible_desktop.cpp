/*
 * Runs a private X display and session bus for a test and reads the accessible texts of a program
 * on it. The constructor starts the display first, because the bus is given its number, and leaves
 * the addresses empty where a start fails. Each helper started this way leads its own process
 * group, kept in groups_, and the destructor ends those groups before it removes the runtime
 * folder. A program under test has to be started with the settings of environment(), which read()
 * also gives to the Python reader it runs.
 */
#include "support/accessible_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace lanhe::testing {
namespace {

// How long a display or a bus may take to say where it is.
constexpr int START_LIMIT_MS = 10000;
// What the reader may take beyond its own limit before it is ended.
constexpr int READER_GRACE_S = 10;

const char* const READER = LANHE_SOURCE_DIR "/tests/e2e/read_accessible.py";

// The first line written to `fd`, or empty when none comes within the limit.
std::string first_line(int fd) {
    std::string line;
    pollfd waiting{fd, POLLIN, 0};
    // Goes on until a newline has come, since a line may arrive in several pieces. A timeout or an
    // error of poll ends the wait.
    while (line.find('\n') == std::string::npos && poll(&waiting, 1, START_LIMIT_MS) > 0) {
        std::array<char, 256> chunk{};
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A read of 0 means that the writer has closed its end, usually because it ended.
        if (got <= 0) break;
        line.append(chunk.data(), static_cast<std::size_t>(got));
    }
    const auto end = line.find('\n');
    // Text without a newline counts as nothing, as it may be cut short: "12" could be the start of
    // "123".
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

// The inherited environment, less the names `settings` gives, then `settings`.
std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
    std::vector<std::string> all;
    for (char** inherited = environ; *inherited; ++inherited) {
        const std::string setting = *inherited;
        // The name keeps its equals sign, so that a setting for DISPLAY= does not also remove a
        // variable such as DISPLAY_X=.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : settings) replaced = replaced || own.rfind(name, 0) == 0;
        if (!replaced) all.push_back(setting);
    }
    all.insert(all.end(), settings.begin(), settings.end());
    return all;
}

// The pointers lead into `words`, which must outlive them and stay unchanged. The null at the end
// marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& word : words) out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

AccessibleDesktop::AccessibleDesktop() {
    // With -displayfd the server picks a free number itself and writes it to descriptor 3 once it
    // is ready, so desktops can run side by side. The answer "99" becomes the display ":99".
    const std::string number =
        start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {});
    if (number.empty()) return;
    display_ = ":" + number;
    // The bus starts the accessibility bus on the first request for it, on this display, with
    // its socket in a folder of this desktop's own.
    std::string runtime =
        (std::filesystem::temp_directory_path() / "lanhe-desktop-XXXXXX").string();
    // mkdtemp fills in the X's in place and creates the folder. runtime_ is set only after that,
    // so the destructor removes no folder that was not created here.
    if (!mkdtemp(runtime.data())) return;
    runtime_ = runtime;
    // Without --nofork the bus could leave the process that was started, and waiting for that
    // process would tell nothing about the bus.
    bus_address_ = start({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                         {"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + runtime_});
}

AccessibleDesktop::~AccessibleDesktop() {
    // Asked first, so that the display takes its socket away; made to, if it lingers.
    for (pid_t group : groups_) {
        // A negative number signals the whole group, so the children of a helper are asked as
        // well.
        kill(-group, SIGTERM);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (waitpid(group, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sent even when the leader has ended in time, because others of its group may still run.
        // The waitpid after it collects a leader that had to be killed, and returns at once with
        // an error if the loop already did.
        kill(-group, SIGKILL);
        waitpid(group, nullptr, 0);
    }
    // The accessibility bus and its registry, started by the session bus, are in its group:
    // they are gone once nothing of the group is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Signal 0 sends nothing and only asks whether anyone of the group is left. All groups share
    // one deadline, so the wait stays within about five seconds in all.
    for (pid_t group : groups_)
        while (kill(-group, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ignored;
    // Comes last, since processes still running could use the folder. The error code keeps
    // remove_all from throwing out of the destructor.
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

bool AccessibleDesktop::start_window_manager() {
    if (display_.empty()) return false;
    // Not waited for through descriptor 3, as openbox writes no line there; the loop below asks
    // the display instead.
    start({"openbox"}, {"DISPLAY=" + display_}, false);
    // A window manager says it runs through the root window's _NET_SUPPORTING_WM_CHECK.
    const std::string ask =
        "DISPLAY=" + display_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_LIMIT_MS);
    while (std::chrono::steady_clock::now() < limit) {
        std::string answer;
        if (FILE* pipe = popen(ask.c_str(), "r")) {
            std::array<char, 256> chunk{};
            while (fgets(chunk.data(), chunk.size(), pipe)) answer += chunk.data();
            pclose(pipe);
        }
        // xprop prints "window id" only when the property is set; until then, or when the command
        // fails, the loop asks again.
        if (answer.find("window id") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string AccessibleDesktop::start(std::vector<std::string> argv,
                                     std::vector<std::string> settings, bool wait_for_line) {
    int ends[2];
    // Both ends close by themselves in the new process. Only the copy made as descriptor 3 stays
    // open there, which is where the helpers are told to write.
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the new process the leader of a group numbered like its own pid, which is what
    // lets the destructor signal -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> environment = environment_with(settings);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes,
                                      pointers(argv).data(), pointers(environment).data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Has to be closed before reading: while this process held a writing end, the end of a helper
    // that died would never be seen.
    close(ends[1]);
    std::string line;
    if (spawned) {
        // Noted before the wait, so that a helper that never answers is still ended by the
        // destructor.
        groups_.push_back(pid);
        if (wait_for_line) line = first_line(ends[0]);
    }
    close(ends[0]);
    return line;
}

std::vector<std::string> AccessibleDesktop::environment() const {
    return {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
            "QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

std::map<std::string, std::string> AccessibleDesktop::read(
    pid_t pid, const std::map<std::string, std::string>& expected, std::chrono::seconds limit) {
    // The reader gets the limit itself, and timeout kills it only READER_GRACE_S later: with a
    // limit of 20 seconds, after 30. So it can normally finish and print what it found.
    std::vector<std::string> argv = {"timeout",
                                     "-s",
                                     "KILL",
                                     std::to_string(limit.count() + READER_GRACE_S),
                                     "/usr/bin/python3",
                                     READER,
                                     std::to_string(pid),
                                     std::to_string(limit.count())};
    for (const auto& [name, part] : expected) {
        argv.push_back(name);
        argv.push_back(part);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    std::vector<std::string> environment = environment_with(this->environment());
    pid_t reader = -1;
    const bool spawned = posix_spawnp(&reader, "timeout", &actions, nullptr, pointers(argv).data(),
                                      pointers(environment).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string output;
    std::array<char, 4096> chunk{};
    // Read to the end before waiting for the process, since a reader blocked on a full pipe would
    // never finish.
    for (ssize_t got; spawned && (got = ::read(ends[0], chunk.data(), chunk.size())) > 0;)
        output.append(chunk.data(), static_cast<std::size_t>(got));
    close(ends[0]);
    if (spawned) waitpid(reader, nullptr, 0);
    std::map<std::string, std::string> read;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        // Split at the first tab, so a text may hold further tabs. Lines without a tab are passed
        // over, and a name that comes twice keeps its last text.
        if (tab != std::string::npos) read[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return read;
}

}  // namespace lanhe::testing
