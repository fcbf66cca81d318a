// Starting the program with the user's session on Windows: a value of the Run key, which
// Task Manager may switch off beside it. The tests write a key of their own, each run in a
// fresh wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/autostart.h"

namespace lanhe {
namespace {

const std::string ENTRY = "Software\\lanhe-monitor-test\\Run\\lanhe-monitor";
const wchar_t* RUN_KEY = L"Software\\lanhe-monitor-test\\Run";
const wchar_t* APPROVAL_KEY = L"Software\\lanhe-monitor-test\\Explorer\\StartupApproved\\Run";

std::wstring run_value() {
    wchar_t value[512]{};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, L"lanhe-monitor", RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return {};
    return value;
}

void note_approval(BYTE first) {
    const BYTE approval[12] = {first};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APPROVAL_KEY, L"lanhe-monitor", REG_BINARY,
                              approval, sizeof approval),
              ERROR_SUCCESS);
}

class WindowsAutostart : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\lanhe-monitor-test"); }
};

TEST_F(WindowsAutostart, TheEntryIsAValueOfTheUsersRunKey) {
    EXPECT_EQ(autostart_entry_path(),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\lanhe-monitor");
}

TEST_F(WindowsAutostart, WrittenReadBackAndRemoved) {
    EXPECT_FALSE(autostart_enabled(ENTRY));
    ASSERT_TRUE(enable_autostart(ENTRY, "C:\\Program Files\\澜禾\\lanhe-monitor.exe"));
    EXPECT_TRUE(autostart_enabled(ENTRY));
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\\u6f9c\u79be\\lanhe-monitor.exe\"");
    ASSERT_TRUE(enable_autostart(ENTRY, "C:\\lanhe\\lanhe-monitor.exe"));  // again: no harm
    EXPECT_EQ(run_value(), L"\"C:\\lanhe\\lanhe-monitor.exe\"");
    EXPECT_TRUE(disable_autostart(ENTRY));
    EXPECT_EQ(run_value(), L"");
    EXPECT_FALSE(autostart_enabled(ENTRY));
    EXPECT_TRUE(disable_autostart(ENTRY));  // already gone
}

// The user may have switched the entry off in Task Manager without removing it.
TEST_F(WindowsAutostart, AnEntrySwitchedOffInTaskManagerDoesNotCount) {
    ASSERT_TRUE(enable_autostart(ENTRY, "C:\\lanhe\\lanhe-monitor.exe"));
    note_approval(0x03);
    EXPECT_FALSE(autostart_enabled(ENTRY));
    note_approval(0x02);
    EXPECT_TRUE(autostart_enabled(ENTRY));
    note_approval(0x03);
    ASSERT_TRUE(enable_autostart(ENTRY, "C:\\lanhe\\lanhe-monitor.exe"));  // switched on again
    EXPECT_TRUE(autostart_enabled(ENTRY));
}

TEST_F(WindowsAutostart, NoEntryForAPathThatCannotStandInOne) {
    EXPECT_FALSE(enable_autostart(ENTRY, ""));
    EXPECT_FALSE(enable_autostart(ENTRY, "C:\\a\r\nb.exe"));
    EXPECT_FALSE(enable_autostart(ENTRY, "C:\\a\" /evil \"b.exe"));
    EXPECT_FALSE(autostart_enabled(ENTRY));
}

}  // namespace
}  // namespace lanhe
