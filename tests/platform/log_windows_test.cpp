// The log on Windows: two copies of the program write one log, and one moves it on while the
// other holds it open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_folder.h"
#include "platform/file_names.h"
#include "platform/log.h"
#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using test::lines_of;

TEST(WindowsLog, TwoWritersOfOneLogKeepEveryLineWholeThroughAMoveOn) {
    const fs::path folder = test::made_scratch_folder("lanhe-log") / L"\u65e5\u5fd7";
    fs::create_directories(folder);
    const fs::path path = folder / "lanhe-monitor.log";
    {
        Log first;
        Log second;
        ASSERT_TRUE(first.open(path_name(path), {.file_bytes = 1000, .files = 2}));
        ASSERT_TRUE(second.open(path_name(path), {.file_bytes = 1'000'000, .files = 2}));
        for (int i = 0; i < 10; ++i) {
            first.line("first", std::to_string(i) + std::string(100, 'f'));
            second.line("second", std::to_string(i) + std::string(100, 's'));
        }
    }  // both closed, as the folder cannot go while they hold it
    EXPECT_TRUE(fs::exists(folder / "lanhe-monitor.log.1"));
    std::size_t lines = 0;
    for (const char* name : {"lanhe-monitor.log.1", "lanhe-monitor.log"})
        for (const std::string& line : lines_of(folder / name)) {
            EXPECT_TRUE(line.ends_with(std::string(100, 'f')) ||
                        line.ends_with(std::string(100, 's')))
                << line;
            ++lines;
        }
    EXPECT_GT(lines, 0u);
    fs::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace lanhe
