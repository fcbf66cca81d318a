// The real program as a shop runs it: one copy per user, a lock left by a crash taken over,
// the relaunch after a lost session waiting for the process it replaces, its log of what
// happened (with nothing secret in it), and the flags that need no display.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "program/settings_file.h"
#include "platform/profile_file.h"
#include "support/file_text.h"
#include "support/program_process.h"
#include "support/sandbox_process.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program started with `arguments` and no display at all; its exit code and output.
std::pair<int, std::string> run_without_display(const std::string& arguments) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " LANHE_BINARY_DIR
        "/src/app/lanhe-monitor " +
        arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class OneCopy : public ::testing::Test {
protected:
    fs::path instance_folder() const {
        return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "lanhe-monitor";
    }
    static bool logged(const ProgramProcess& program, const std::string& text) {
        return read_file(program.folder() / "lanhe-monitor.log").find(text) != std::string::npos;
    }
    static bool printed(const ProgramProcess& program, const std::string& text) {
        return read_file(program.folder() / "program.log").find(text) != std::string::npos;
    }
    static std::string restart_flag(const ProgramProcess& program) {
        return read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-",
                                   (program.folder() / "sz.ini").string());
    }
    // What the lost session leaves for the relaunch: the restart flag in sz.ini.
    static void leave_restart_flag(const fs::path& folder) {
        write_profile_string(SETTINGS_SECTION, RESTART_KEY, "1", (folder / "sz.ini").string());
    }
    // A copy that has shown its QR code, holding the lock.
    static bool came_up(const ProgramProcess& program) {
        return program.started() &&
               test::wait_until([&] { return logged(program, "the QR code is shown"); });
    }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
};

TEST_F(OneCopy, ASecondStartShowsTheRunningWindowAndEndsWithExitCodeZero) {
    ASSERT_TRUE(sandbox.ready());
    ProgramProcess first(sandbox);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(test::wait_until([&] { return logged(first, "the QR code is shown"); }));
    const std::string uuid = sandbox.control().latest_uuid();

    ProgramProcess second(sandbox);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_for_exit(15s), 0);
    EXPECT_TRUE(
        test::wait_until([&] { return logged(first, "another start asked for the window"); }));
    EXPECT_NE(read_file(second.folder() / "program.log").find("already running"),
              std::string::npos);
    // The second start never reached the service.
    EXPECT_EQ(sandbox.control().latest_uuid(), uuid);
    EXPECT_EQ(first.running().size(), 1u);
}

TEST_F(OneCopy, TheLockOfAProcessThatHasEndedDoesNotBlockAStart) {
    ASSERT_TRUE(sandbox.ready());
    fs::create_directories(instance_folder());
    // What a crashed copy leaves: its lock (a process number no process has) and its socket.
    std::ofstream(instance_folder() / "lanhe-monitor.lock") << "2147483646\nlanhe-monitor\n\n";
    std::ofstream(instance_folder() / "lanhe-monitor.socket") << "";
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(test::wait_until([&] { return logged(program, "the QR code is shown"); }));
    // And it answers later starts on the socket it made anew.
    ProgramProcess second(sandbox);
    EXPECT_EQ(second.wait_for_exit(15s), 0);
    EXPECT_TRUE(
        test::wait_until([&] { return logged(program, "another start asked for the window"); }));
}

TEST_F(OneCopy, AGarbledOrEmptyLockNoCopyAnswersForIsTakenOverAndLogged) {
    ASSERT_TRUE(sandbox.ready());
    for (const char* content : {"\x01\xff garbage\n", ""}) {
        fs::create_directories(instance_folder());
        std::ofstream(instance_folder() / "lanhe-monitor.lock", std::ios::binary) << content;
        ProgramProcess program(sandbox, {"LANHE_ANSWER_WAIT_MS=200"});
        ASSERT_TRUE(came_up(program)) << read_file(program.folder() / "program.log");
        EXPECT_TRUE(
            logged(program, "could not be read and no copy answered: the lock is taken over"));
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.wait_for_exit(15s), 0);
    }
}

TEST_F(OneCopy, TheRelaunchWaitsForTheProcessItReplacesAndComesUpOnceItLetsGo) {
    ASSERT_TRUE(sandbox.ready());
    ProgramProcess old(sandbox);
    ASSERT_TRUE(came_up(old));
    const std::string old_uuid = sandbox.control().latest_uuid();

    // A wait far longer than the test: the relaunch comes up because the lock is let go.
    ProgramProcess relaunch(sandbox, {"LANHE_RELAUNCH_LOCK_WAIT_MS=600000"}, leave_restart_flag);
    ASSERT_TRUE(relaunch.started());
    ASSERT_TRUE(test::wait_until([&] {
        return logged(relaunch, "waits up to 600000 ms for process " + std::to_string(old.pid()));
    })) << read_file(relaunch.folder() / "program.log");
    // While the old process holds the lock, the relaunch neither ends nor reaches the service.
    EXPECT_EQ(relaunch.running().size(), 1u);
    EXPECT_EQ(sandbox.control().latest_uuid(), old_uuid);

    ASSERT_EQ(::kill(old.pid(), SIGTERM), 0);
    EXPECT_EQ(old.wait_for_exit(15s), 0);
    ASSERT_TRUE(came_up(relaunch)) << read_file(relaunch.folder() / "program.log");
    EXPECT_NE(sandbox.control().latest_uuid(), old_uuid);
    EXPECT_TRUE(
        test::wait_until([&] { return logged(relaunch, "started again after the lost session"); }));
    EXPECT_FALSE(logged(old, "another start asked for the window"));
    EXPECT_FALSE(printed(relaunch, "already running"));
    EXPECT_EQ(relaunch.running().size(), 1u);
}

TEST_F(OneCopy, ARelaunchThatCannotGetTheLockSaysWhatBecameOfIt) {
    ASSERT_TRUE(sandbox.ready());
    ProgramProcess old(sandbox);
    ASSERT_TRUE(came_up(old));
    const std::string uuid = sandbox.control().latest_uuid();
    const std::vector<std::string> short_waits = {"LANHE_RELAUNCH_LOCK_WAIT_MS=200",
                                                  "LANHE_ANSWER_WAIT_MS=200"};

    // An old process that hangs on, answering nothing: the relaunch gives up, with an error.
    ASSERT_EQ(::kill(old.pid(), SIGSTOP), 0);
    {
        ProgramProcess relaunch(sandbox, short_waits, leave_restart_flag);
        EXPECT_EQ(relaunch.wait_for_exit(15s), 1);
        const std::string gave_up = "the relaunch after the lost session gives up: process " +
                                    std::to_string(old.pid()) + " still holds " +
                                    (instance_folder() / "lanhe-monitor.lock").string() +
                                    " after 200 ms and does not answer; nothing watches";
        EXPECT_TRUE(logged(relaunch, gave_up))
            << read_file(relaunch.folder() / "lanhe-monitor.log");
        EXPECT_TRUE(printed(relaunch, gave_up));
        // The next start is still the relaunch.
        EXPECT_EQ(restart_flag(relaunch), "1");
    }
    ASSERT_EQ(::kill(old.pid(), SIGCONT), 0);

    // A copy that answers (one started by hand meanwhile) watches: its window comes to the
    // front, and the restart is over.
    ProgramProcess relaunch(sandbox, short_waits, leave_restart_flag);
    EXPECT_EQ(relaunch.wait_for_exit(15s), 0);
    EXPECT_TRUE(
        test::wait_until([&] { return logged(old, "another start asked for the window"); }));
    EXPECT_TRUE(logged(relaunch, "found another copy running: its window is shown"));
    EXPECT_EQ(restart_flag(relaunch), "");

    EXPECT_EQ(sandbox.control().latest_uuid(), uuid);
    EXPECT_EQ(old.running().size(), 1u);
}

TEST_F(OneCopy, TheLogTellsTheSessionsStoryAndHoldsNoSecret) {
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(test::wait_until([&] { return !control.latest_uuid().empty(); }));
    ASSERT_TRUE(control.confirm("web"));
    ASSERT_TRUE(control.wait_for_request("/synccheck", 10s));
    ASSERT_FALSE(control.push_receipt(1, "12.50", "log").empty());
    ASSERT_TRUE(test::wait_until([&] { return logged(program, "[announce]"); }));
    const nlohmann::json login = control.status()["login"];
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait_for_exit(15s), 0);

    const std::string log = read_file(program.folder() / "lanhe-monitor.log");
    for (const char* line :
         {"[start] lanhe-monitor ", "run from its own folder", "[connection] the QR code is shown",
          "[connection] signed in", "[receipt] listed: amount 12.50, match code ", "[announce] ",
          "[connection] signing out", "[end] exit code 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    std::vector<std::string> secrets = {sandbox.client_secret(), sandbox.translator_appid()};
    for (const char* field : {"skey", "wxsid", "wxuin", "pass_ticket"})
        if (login.contains(field) && login[field].is_string())
            secrets.push_back(login[field].get<std::string>());
    if (login.contains("cookies"))
        for (const auto& cookie : login["cookies"].items())
            if (cookie.value().is_string() && cookie.value().get<std::string>().size() >= 6)
                secrets.push_back(cookie.value().get<std::string>());
    ASSERT_GE(secrets.size(), 5u) << login.dump();
    for (const std::string& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
    }
}

TEST(CommandLineWithoutDisplay, HelpVersionAndABadOptionNeedNoDisplay) {
    const auto [help_code, help] = run_without_display("--help");
    EXPECT_EQ(help_code, 0);
    EXPECT_NE(help.find("Usage: lanhe-monitor"), std::string::npos) << help;
    const auto [version_code, version] = run_without_display("--version");
    EXPECT_EQ(version_code, 0);
    EXPECT_EQ(version, std::string("lanhe-monitor ") + LANHE_VERSION + "\n");
    const auto [bad_code, bad] = run_without_display("--no-such-option");
    EXPECT_EQ(bad_code, 2);
    EXPECT_NE(bad.find("unknown option \"--no-such-option\""), std::string::npos) << bad;
}

}  // namespace
}  // namespace lanhe::testing
