#include "program/restart_program.h"
#include "qt_window_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "program/settings_file.h"
#include "monitor/watch_status.h"
#include "offline_program.h"
#include "platform/profile_file.h"
#include "support/environment_setting.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The current directory, a folder of the test process's own (the test environment makes it
// before anything runs; changing it here could mislead threads of earlier tests), emptied
// before and after the test.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override { empty_folder(); }
    void TearDown() override { empty_folder(); }

    void empty_folder() const {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            fs::remove_all(entry.path(), ignored);
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    const fs::path folder = fs::current_path();
};

TEST(RestartTemplate, IsTheFourLineWindowsBatchText) {
    EXPECT_EQ(RESTART_TEMPLATE, gbk("@echo off \r\n@ping 127.0.0.1 -n 秒数 >nul\r\n"
                                    "start \"\" \"<文件名>\"\r\ndel Restart.bat"));
    EXPECT_EQ(RESTART_WARNING, gbk("微信掉线啦~~，5 秒后将为您重启监控系统，请注意扫描！"));
}

TEST(RestartBatchText, PutsInTheShortNameAndThePauseCount) {
    struct Case {
        Text name;
        int count;
        Text expected;
    } cases[] = {
        {"SHORT~1.EXE", 1,
         "@echo off \r\n@ping 127.0.0.1 -n 1 >nul\r\nstart \"\" \"SHORT~1.EXE\"\r\n"
         "del Restart.bat"},
        {"lanhe.exe", 0,
         "@echo off \r\n@ping 127.0.0.1 -n 2 >nul\r\nstart \"\" \"lanhe.exe\"\r\ndel Restart.bat"},
        {"a.exe", -3,
         "@echo off \r\n@ping 127.0.0.1 -n 2 >nul\r\nstart \"\" \"a.exe\"\r\ndel Restart.bat"},
        {"b.exe", 12,
         "@echo off \r\n@ping 127.0.0.1 -n 12 >nul\r\nstart \"\" \"b.exe\"\r\ndel Restart.bat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restart_batch_text(c.name, c.count), c.expected) << c.name;
}

TEST(ShortPathName, GivesTheNameUnchangedWithoutShortNames) {
    for (const Text& name : {Text("SHORT~1.EXE"), Text("/opt/lanhe/lanhe-monitor"), Text()})
        EXPECT_EQ(short_path_name(name), name);
}

TEST(RestartScriptText, PausesStartsAndDeletesItself) {
    EXPECT_EQ(restart_script_text("/opt/lanhe/lanhe-monitor", 1),
              "#!/bin/sh\nsleep 1\nsetsid -f '/opt/lanhe/lanhe-monitor' </dev/null >/dev/null "
              "2>&1\nrm -f -- \"$0\"\n");
    EXPECT_NE(restart_script_text("/x", 0).find("sleep 2\n"), std::string::npos);
    EXPECT_NE(restart_script_text("/it's", 1).find("'/it'\\''s'"), std::string::npos);
}

TEST_F(InTempFolder, RelaunchWritesAndRunsTheScriptAndHasTheProcessEnd) {
    // A name that would break out of a carelessly quoted command in several ways.
    const fs::path program = folder / "we'ird $(touch pwned) `x` \"q\";\nprog";
    std::ofstream(program) << "#!/bin/sh\npwd > started\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(folder / RESTART_SCRIPT) << "#!/bin/sh\nexit 1\n";  // left from a run before

    bool ending = false;
    EXPECT_TRUE(relaunch_program(program.string(), 1, {}, {}, [&] { ending = true; }));
    EXPECT_TRUE(ending);

    ASSERT_TRUE(test::wait_until([&] { return read(folder / "started").ends_with("\n"); }));
    EXPECT_EQ(read(folder / "started"), folder.string() + "\n");
    EXPECT_TRUE(test::wait_until([&] { return !fs::exists(folder / RESTART_SCRIPT); }));
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

// What the relaunch starts: the running file; once an upgrade has renamed a new version over it
// (the system names the running file "… (deleted)"), the new file; once it is gone, the
// installed program; else nothing.
TEST_F(InTempFolder, TheRelaunchStartsTheProgramFileThatIsThere) {
    const fs::path program = folder / "lanhe-monitor";
    const fs::path installed = folder / "bin" / "lanhe-monitor";
    const fs::path not_runnable = folder / "bin" / "not-runnable";
    fs::create_directories(installed.parent_path());
    for (const fs::path& file : {installed, not_runnable}) std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(installed, fs::perms::owner_all);
    const std::vector<std::string> installs{not_runnable.string(), installed.string(),
                                            "/nonexistent/lanhe-monitor"};
    const std::string deleted = program.string() + " (deleted)";

    EXPECT_EQ(relaunch_target(program.string(), installs), installed.string());
    EXPECT_EQ(relaunch_target(deleted, installs), installed.string());
    EXPECT_EQ(relaunch_target(deleted), "");
    EXPECT_EQ(relaunch_target("", {}), "");
    std::ofstream(program) << "#!/bin/sh\n";
    EXPECT_EQ(relaunch_target(program.string(), installs), program.string());
    EXPECT_EQ(relaunch_target(deleted, installs), program.string());
    // A program whose own name ends so, still there, is itself.
    std::ofstream(folder / "odd (deleted)") << "#!/bin/sh\n";
    EXPECT_EQ(relaunch_target((folder / "odd (deleted)").string()),
              (folder / "odd (deleted)").string());
}

// The running file was removed and nothing of its name is left: the installed program is
// started, from its own folder, and the process is then ended.
TEST_F(InTempFolder, RelaunchOfARemovedProgramStartsTheInstalledOne) {
    const fs::path installed = folder / "bin" / "lanhe-monitor";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "#!/bin/sh\npwd > \"" << (folder / "started").string() << "\"\n";
    fs::permissions(installed, fs::perms::owner_all);
    const std::string removed = (folder / "lanhe-monitor (deleted)").string();

    bool ending = false;
    EXPECT_TRUE(relaunch_program(removed, 1, folder.string(), {installed.string()},
                                 [&] { ending = true; }));
    EXPECT_TRUE(ending);

    // The file is there once the shell opens it, its line a moment later.
    ASSERT_TRUE(test::wait_until([&] { return read(folder / "started").ends_with("\n"); }));
    EXPECT_EQ(read(folder / "started"), installed.parent_path().string() + "\n");
}

// A script that cannot be written starts nothing, and the process goes on.
TEST_F(InTempFolder, RelaunchWhoseScriptCannotBeWrittenReturns) {
    const fs::path program = folder / "lanhe-monitor";
    std::ofstream(program) << "#!/bin/sh\n";
    bool ending = false;
    EXPECT_FALSE(relaunch_program(program.string(), 1, (folder / "missing" / "folder").string(), {},
                                  [&] { ending = true; }));
    EXPECT_FALSE(ending);
}

TEST_F(InTempFolder, RelaunchWithoutTheProgramInTheCurrentFolderDoesNothing) {
    EXPECT_FALSE(relaunch_program((folder / "sub" / "missing-program").string(), 1));
    EXPECT_FALSE(fs::exists(folder / "sub" / RESTART_SCRIPT));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The test program is not in this folder and no installed copy is named, so no relaunch can
// begin: the same process goes back to a fresh QR login, the tray icon staying, and says so.
TEST_F(InTempFolder, RestartLeavesTheFlagAndWithoutAProgramToStartSignsInAnew) {
    testing::FakeWindow window;
    testing::FakeClock clock;
    ProgramTimings timings;
    timings.restart_wait = {.wait_count = 150, .wait_unit = UNIT_MILLISECONDS};
    std::atomic<int> login_threads{0};
    const auto program =
        testing::offline_program(folder, clock, timings, {},
                                 {.window = &window,
                                  .log_file = (folder / "lanhe-monitor.log").string(),
                                  .login_thread = [&] { ++login_threads; }});
    program->login_uuid = "old-uuid";
    program->session().skey = "old-skey";
    std::thread restart([&] { restart_program(*program); });
    // The warning's wait for its online audio, then the wait before the relaunch.
    ASSERT_TRUE(clock.wait_for_pauses(2));
    EXPECT_EQ(clock.pauses(), (std::vector{2500ms, 150ms}));
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, program->settings_file()),
              "1");
    clock.advance(150ms);
    restart.join();

    EXPECT_EQ(window.shown().tray_removals, 0);
    EXPECT_FALSE(fs::exists(folder / RESTART_SCRIPT));
    EXPECT_EQ(login_threads, 1);
    EXPECT_EQ(program->session().skey, "");
    EXPECT_EQ(program->status().current().state, WatchState::relaunch_failed);
    EXPECT_EQ(program->status().text(),
              gbk("微信掉线，程序无法重启，收款未在监控：请扫描新的二维码登录"));
    EXPECT_EQ(window.shown().captions.back(), gbk("微信登陆"));
    // This process goes on: a later start is no restart.
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-", program->settings_file()),
              "");
    EXPECT_NE(read(folder / "lanhe-monitor.log").find("the relaunch could not begin"),
              std::string::npos);
}

// A program folder whose name has no GBK form keeps its sz.ini: the restart flag is written
// there (and, as no program file is there to relaunch, cleared again by the same process).
TEST_F(InTempFolder, AFolderOfEmojiAndKoreanKeepsTheRestartFlag) {
    const fs::path shop = folder / "收款 🧾 가게";
    fs::create_directory(shop);
    testing::FakeWindow window;
    testing::FakeClock clock;
    ProgramTimings timings;
    timings.restart_wait = {.wait_count = 1, .wait_unit = UNIT_MILLISECONDS};
    const auto program = testing::offline_program(shop, clock, timings, {},
                                                  {.window = &window, .login_thread = [] {}});
    std::thread restart([&] { restart_program(*program); });
    ASSERT_TRUE(clock.wait_for_pauses(2));
    clock.advance(1ms);
    restart.join();
    EXPECT_TRUE(fs::is_regular_file(shop / "sz.ini"));
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-", shop / "sz.ini"), "");
}

TEST_F(InTempFolder, RestartIsGivenUpWhenTheUserQuitsDuringTheWait) {
    testing::FakeWindow window;
    testing::FakeClock clock;
    const auto program = testing::offline_program(folder, clock, {}, {}, {.window = &window});
    std::thread restart([&] { restart_program(*program); });
    ASSERT_TRUE(clock.wait_for_pauses(2));
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{2500ms, 7s}));
    program->stop().request_stop();
    clock.notify_stop();
    restart.join();
    EXPECT_EQ(window.shown().tray_removals, 0);
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, program->settings_file()),
              "1");
}

TEST(RestartOptions, TheWaitIsSevenSecondsUnlessShortened) {
    LANHE_SKIP_UNLESS_ALONE();
    test::EnvironmentSetting setting("LANHE_RESTART_WAIT_MS", nullptr);
    RestartOptions options = timings_from_environment().restart_wait;
    EXPECT_EQ(options.wait_count, 7);
    EXPECT_EQ(options.wait_unit, UNIT_SECONDS);
    setting.set("250");
    options = timings_from_environment().restart_wait;
    EXPECT_EQ(options.wait_count, 250);
    EXPECT_EQ(options.wait_unit, UNIT_MILLISECONDS);
    setting.set("soon");
    EXPECT_EQ(timings_from_environment().restart_wait.wait_count, 7);
}

TEST(WaitPumping, ProcessesTheWindowsEventsUntilTheTimeIsUp) {
    static int argc = 0;
    std::unique_ptr<QCoreApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QCoreApplication>(argc, nullptr);
    testing::FakeClock clock;
    QtWindowLoop loop;
    const auto program =
        testing::offline_program("/nonexistent", clock, {}, {}, {.window_loop = &loop});
    // The window thread's events move the program's clock on, 50 ms each, up to the wait's end.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks <= 6) clock.advance(50ms);
    });
    ticker.start(1);
    const auto start = clock.steady_now();
    EXPECT_TRUE(wait_pumping(*program, 300, UNIT_MILLISECONDS));
    // It went on until the clock reached the end, and ended there.
    EXPECT_EQ(clock.steady_now() - start, 300ms);
    EXPECT_GE(ticks, 6);
    EXPECT_TRUE(clock.pauses().empty());  // the window thread is never put to sleep
}

TEST(WaitPumping, WaitsOnTheProgramsClockOnAnyOtherThread) {
    testing::FakeClock clock;
    const auto program = testing::offline_program("/nonexistent", clock);
    std::atomic<int> result{-1};
    std::thread worker([&] { result = wait_pumping(*program, 1, UNIT_SECONDS); });
    ASSERT_TRUE(clock.wait_for_pauses(1));
    EXPECT_EQ(clock.pauses(), std::vector<std::chrono::milliseconds>{1s});
    EXPECT_EQ(result, -1);
    clock.advance(1s);
    worker.join();
    EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace lanhe
