// What a replacement killed before it ended leaves beside its file, cleared away later: the
// same on Linux and on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/file_names.h"
#include "platform/replace_file.h"
#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class StaleTemporaries : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder_); }

    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_ = test::made_scratch_folder("lanhe-stale");
};

TEST_F(StaleTemporaries, OnlyTheStaleTemporariesOfTheNamedFilesAreRemoved) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
    const auto make = [&](const std::string& name, bool stale) {
        std::ofstream(folder_ / name) << "x";
        if (stale) fs::last_write_time(folder_ / name, old);
    };
    make("baidu_yuyin_ab12CD34.mp3.Ab3xYz", true);     // a killed announcement: removed
    make("sz.ini.q1W2e3", true);                       // a killed settings write: removed
    make("baidu_yuyin_ab12CD34.mp3.Fresh1", false);    // under way: kept
    make("notes.txt.Ab3xYz", true);                    // not the program's: kept
    make("sz.ini.short", true);                        // not a temporary's name: kept
    make("baidu_yuyin_ab12CD34.mp3", true);            // the file itself: kept
    make("sz.ini", true);                              // the file itself: kept
    fs::create_directory(folder_ / "dir.mp3.Ab3xYz");  // a folder: kept
    // (Windows' C runtime sets no folder's time: there the folder stays fresh.)
    std::error_code no_time_on_windows;
    fs::last_write_time(folder_ / "dir.mp3.Ab3xYz", old, no_time_on_windows);
    EXPECT_EQ(remove_stale_temporaries(path_name(folder_), {".mp3", "sz.ini"}), 2u);
    EXPECT_FALSE(fs::exists(folder_ / "baidu_yuyin_ab12CD34.mp3.Ab3xYz"));
    EXPECT_FALSE(fs::exists(folder_ / "sz.ini.q1W2e3"));
    EXPECT_EQ(entries(), 6u);
    EXPECT_EQ(remove_stale_temporaries(path_name(folder_ / "missing"), {".mp3"}), 0u);
}

}  // namespace
}  // namespace lanhe
