// The restart's batch file on Windows: Restart.bat of the program's short path, written beside
// it, started by cmd /c in the program's folder, deleting itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_names.h"
#include "program/restart_program.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;

// The relaunch takes the program file from the current folder, as the running program is.
class InProgramFolder : public ::testing::Test {
protected:
    InProgramFolder() { fs::current_path(folder); }
    ~InProgramFolder() override {
        fs::current_path(before);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path before = fs::current_path();
    fs::path folder = test::made_scratch_folder("lanhe-restart") / L"\u76d1\u63a7 program";
    bool made = fs::create_directories(folder);
};

TEST_F(InProgramFolder, TheShortPathNamesTheSameFile) {
    const fs::path program = folder / "lanhe monitor with a long name.exe";
    std::ofstream(program) << "MZ";
    const Text name = text_from_file_name(path_name(program));
    EXPECT_TRUE(fs::equivalent(file_path(file_name_from_text(short_path_name(name))), program));
    const Text missing = text_from_file_name(path_name(folder / "missing.exe"));
    EXPECT_EQ(short_path_name(missing), missing);
}

TEST_F(InProgramFolder, RelaunchWritesTheBatchFileAndCmdRunsIt) {
    const fs::path program = folder / "lanhe-monitor.exe";
    std::ofstream(program) << "not a program";  // the start fails; the batch file goes on
    std::ofstream(folder / RESTART_SCRIPT) << "exit 1\r\n";  // left from a run before
    const std::string text = restart_script_text(path_name(program), 1);
    EXPECT_EQ(text, restart_batch_text(text_from_file_name(path_name(program)), 1));
    EXPECT_TRUE(text.starts_with("@echo off \r\n@ping 127.0.0.1 -n 1 >nul\r\nstart \"\" \""));
    EXPECT_TRUE(text.ends_with("\"\r\ndel Restart.bat"));

    bool ending = false;
    EXPECT_TRUE(relaunch_program(path_name(program), 1, {}, {}, [&] { ending = true; }));
    EXPECT_TRUE(ending);
    EXPECT_TRUE(test::wait_until([&] { return !fs::exists(folder / RESTART_SCRIPT); }));
}

TEST_F(InProgramFolder, NoProgramFileStartsNothing) {
    EXPECT_FALSE(relaunch_program(path_name(folder / "missing.exe"), 1));
    EXPECT_FALSE(fs::exists(folder / RESTART_SCRIPT));
    EXPECT_TRUE(installed_program_paths().empty());
}

}  // namespace
}  // namespace lanhe::testing
