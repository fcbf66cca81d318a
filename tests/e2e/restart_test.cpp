// The real program losing its session: the restart flag, the warning, Restart.sh, and a new
// process that announces the restart and shows a fresh QR code.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include <signal.h>

#include "program/restart_program.h"
#include "program/settings_file.h"
#include "e2e/program_under_test.h"
#include "platform/profile_file.h"
#include "support/file_text.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const std::string WARNING = "微信掉线啦~~，5 秒后将为您重启监控系统，请注意扫描！";
const std::string RESTARTED = "系统重启成功，请扫描登录微信";

// Watches the program's folder as fast as it can: when the restart flag first read "1"
// (the file's modification time) and whether Restart.sh was ever there.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder)
        : thread_([this, settings = (folder / "sz.ini").string(), script = folder / "Restart.sh"] {
              while (!stop_) {
                  std::error_code error;
                  if (!flag_time_ &&
                      read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, settings) == "1") {
                      const auto written = fs::last_write_time(settings, error);
                      if (!error) flag_time_ = std::chrono::file_clock::to_sys(written);
                  }
                  if (fs::exists(script, error)) script_seen_ = true;
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~FolderWatch() {
        stop_ = true;
        thread_.join();
    }
    std::optional<Clock::time_point> flag_time() const { return flag_time_; }
    bool script_seen() const { return script_seen_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> script_seen_{false};
    std::optional<Clock::time_point> flag_time_;  // written by the watch only until it stops
    std::thread thread_;
};

TEST(ProgramRestart, ALostSessionBringsANewProcessWithAFreshQrCode) {
    SandboxProcess sandbox({.hold_ms = 3000, .demo = false, .extra_arguments = {}});
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());

    ASSERT_TRUE(test::wait_until([&] { return !control.latest_uuid().empty(); }));
    const std::string first_uuid = control.latest_uuid();
    ASSERT_TRUE(control.confirm("web"));
    ASSERT_TRUE(control.wait_for_request("/synccheck", 10s));

    FolderWatch watch(program.folder());
    const long since = control.requests().back().seq;
    ASSERT_TRUE(control.disconnect());

    // The old process ends by itself, with exit code 0, once the script is under way.
    EXPECT_EQ(program.wait_for_exit(15s), 0);
    ASSERT_TRUE(test::wait_until([&] { return control.latest_uuid() != first_uuid; }, 15s));
    const std::string fresh_uuid = control.latest_uuid();
    EXPECT_TRUE(
        test::wait_until([&] { return !control.requests_to("/qrcode/" + fresh_uuid).empty(); }));
    ASSERT_TRUE(test::wait_until(
        [&] {
            return announcements(control, since) == std::vector<std::string>{WARNING, RESTARTED};
        },
        15s));

    const auto running = program.running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0], program.pid());
    EXPECT_TRUE(watch.script_seen());
    EXPECT_TRUE(test::wait_until([&] { return !fs::exists(program.folder() / "Restart.sh"); }));

    // The flag was in sz.ini before the warning was asked for: the process logs the lost
    // session once the flag is written, and the warning's outcome after it.
    ASSERT_TRUE(watch.flag_time().has_value());
    const std::string log = read_file(program.folder() / "lanhe-monitor.log");
    const std::size_t lost = log.find("[restart] the session is lost");
    const std::size_t warned = log.find("微信掉线啦", lost == std::string::npos ? 0 : lost);
    ASSERT_NE(lost, std::string::npos) << log;
    ASSERT_NE(warned, std::string::npos) << log;
    EXPECT_NE(log.rfind("[announce]", warned), std::string::npos);
    EXPECT_GT(log.rfind("[announce]", warned), lost);
    // The new process has cleared the flag.
    EXPECT_TRUE(test::wait_until([&] {
        return read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-",
                                   (program.folder() / "sz.ini").string()) == "";
    }));
}

// What the system names the running executable of `pid`.
std::string executable_of(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// Signs the program in and waits for its first sync check; the uuid of its first QR code.
std::string sign_in(SandboxControl& control) {
    EXPECT_TRUE(test::wait_until([&] { return !control.latest_uuid().empty(); }));
    const std::string uuid = control.latest_uuid();
    EXPECT_TRUE(control.confirm("web"));
    EXPECT_TRUE(control.wait_for_request("/synccheck", 10s));
    return uuid;
}

// An upgrade renames the new version over the running file, as dpkg does: the running process's
// file is then "… (deleted)", and the relaunch after a lost session starts the new file.
TEST(ProgramRestart, AfterAnUpgradeTheRelaunchStartsTheNewFile) {
    SandboxProcess sandbox({.hold_ms = 3000, .demo = false, .extra_arguments = {}});
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    const std::string first_uuid = sign_in(control);

    const fs::path upgrade = program.folder() / "lanhe-monitor.dpkg-new";
    fs::copy_file(LANHE_BINARY_DIR "/src/app/lanhe-monitor", upgrade);
    fs::rename(upgrade, program.program());
    ASSERT_EQ(executable_of(program.pid()), program.program().string() + " (deleted)");
    const long since = control.requests().back().seq;
    ASSERT_TRUE(control.disconnect());

    EXPECT_EQ(program.wait_for_exit(15s), 0);
    ASSERT_TRUE(test::wait_until([&] { return control.latest_uuid() != first_uuid; }, 15s));
    ASSERT_TRUE(test::wait_until(
        [&] {
            return announcements(control, since) == std::vector<std::string>{WARNING, RESTARTED};
        },
        15s));
    const auto running = program.running();  // processes of the new file
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0], program.pid());
}

// The running file removed and no installed copy: nothing can be started, so the same process
// shows a fresh QR code, says so, goes on reminding and signs in again.
TEST(ProgramRestart, WithNoFileToStartTheSameProcessSignsInAnew) {
    for (const std::string& installed : installed_program_paths())
        if (fs::exists(installed)) GTEST_SKIP() << installed << " is installed on this machine";
    SandboxProcess sandbox({.hold_ms = 3000, .demo = false, .extra_arguments = {}});
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    // The removed file's process is not among those of the folder's program: it is ended here.
    struct EndAtLast {
        ProgramProcess& program;
        ~EndAtLast() {
            ::kill(program.pid(), SIGKILL);
            program.wait_for_exit(10s);
        }
    } end_at_last{program};
    const std::string first_uuid = sign_in(control);

    fs::remove(program.program());
    const long since = control.requests().back().seq;
    ASSERT_TRUE(control.disconnect());

    ASSERT_TRUE(test::wait_until([&] { return control.latest_uuid() != first_uuid; }, 15s));
    const std::string fresh_uuid = control.latest_uuid();
    EXPECT_TRUE(
        test::wait_until([&] { return !control.requests_to("/qrcode/" + fresh_uuid).empty(); }));
    EXPECT_EQ(::kill(program.pid(), 0), 0);  // still running
    const fs::path log = program.folder() / "lanhe-monitor.log";
    EXPECT_TRUE(test::wait_until([&] {
        return read_file(log).find("微信掉线，程序无法重启，收款未在监控：请扫描新的二维码登录") !=
               std::string::npos;
    }));
    EXPECT_NE(read_file(log).find("the relaunch could not begin"), std::string::npos);
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-",
                                  (program.folder() / "sz.ini").string()),
              "");
    EXPECT_FALSE(fs::exists(program.folder() / "Restart.sh"));

    // Signed in again, the same process watches again.
    const long before_login = control.requests().back().seq;
    ASSERT_TRUE(control.confirm("web", fresh_uuid));
    EXPECT_TRUE(test::wait_until(
        [&] { return !control.requests_to("/synccheck", before_login).empty(); }, 15s));
    const auto spoken = announcements(control, since);
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.front(), WARNING);
}

}  // namespace
}  // namespace lanhe::testing
