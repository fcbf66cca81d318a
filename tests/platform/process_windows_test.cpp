// Starting and ending processes on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_names.h"
#include "platform/process.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

std::string system_program(const char* name) {
    wchar_t folder[MAX_PATH]{};
    GetSystemDirectoryW(folder, MAX_PATH);
    return path_name(fs::path(folder) / name);
}

TEST(WindowsProcess, TheExecutablePathIsThisTestProgram) {
    const std::string path = executable_path();
    EXPECT_TRUE(path.ends_with("lanhe_platform_tests.exe")) << path;
    EXPECT_TRUE(fs::is_regular_file(file_path(path))) << path;
}

// This very program, started detached in a folder of its own, with an empty argument and one
// with a blank and a closing backslash, writes its report into the folder the last one names.
// (The test program reads its arguments and its folder in the ANSI code page, so they are
// ASCII here.)
TEST(WindowsProcess, ADetachedProgramGetsItsArgumentsAndFolder) {
    const fs::path folder = test::made_scratch_folder("lanhe-process") / "work folder";
    fs::create_directories(folder / "a b");
    const fs::path report = folder / "a b" / "lanhe_platform_tests.xml";
    ASSERT_TRUE(start_detached_process(
        executable_path(),
        {"--gtest_filter=WindowsProcess.TheExecutablePathIs*", "", "--gtest_output=xml:a b\\"},
        path_name(folder)));
    ASSERT_TRUE(test::wait_until([&] {
        std::ifstream in(report);
        const std::string xml{std::istreambuf_iterator<char>(in), {}};
        return xml.find("</testsuites>") != std::string::npos;
    }));
    // The program has written its report but may still be ending in its folder, which Windows
    // does not let go while a process has it as its current folder.
    EXPECT_TRUE(test::wait_until([&] {
        std::error_code busy;
        fs::remove_all(folder.parent_path(), busy);
        return !busy;
    }));
}

TEST(WindowsProcess, AProgramThatIsNotThereIsNotStarted) {
    EXPECT_FALSE(start_detached_process("C:\\no such\\program.exe", {}, "C:\\"));
    EXPECT_FALSE(start_detached_process(system_program("cmd.exe"), {}, "C:\\no such folder"));
}

TEST(WindowsProcess, AnotherProcessIsEnded) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = L"cmd.exe /c pause";
    ASSERT_TRUE(CreateProcessW(file_path(system_program("cmd.exe")).c_str(), command.data(),
                               nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process));
    const int id = static_cast<int>(process.dwProcessId);
    EXPECT_TRUE(terminate_process(&id));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30'000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const int gone = 0x7FFFFFF0;
    EXPECT_FALSE(terminate_process(&gone));
}

}  // namespace
}  // namespace lanhe
