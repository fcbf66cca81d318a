// Replacing a file in one step on Windows: ReplaceFileW over a file that is there, MoveFileExW
// for a new one, and nothing left beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_names.h"
#include "platform/replace_file.h"
#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class WindowsReplaceFile : public ::testing::Test {
protected:
    void TearDown() override {
        SetFileAttributesW(file_path(file_).c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_);
    }

    std::string content() const {
        std::ifstream in(file_path(file_), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_ = test::made_scratch_folder("lanhe-replace");
    std::string file_ = path_name(folder_ / L"\u8bbe\u7f6e sz.ini");  // "设置 sz.ini"
};

TEST_F(WindowsReplaceFile, ANewFileAndAnOldOneHoldTheBytesAndNothingIsLeftBeside) {
    const std::string bytes("a\0b\r\n\xFF", 6);
    ASSERT_TRUE(replace_file(file_, bytes).ok());
    EXPECT_EQ(content(), bytes);
    ASSERT_TRUE(replace_file(file_, "new").ok());
    EXPECT_EQ(content(), "new");
    ASSERT_TRUE(replace_file(file_, "private", 0600).ok());
    EXPECT_EQ(content(), "private");
    ASSERT_TRUE(replace_linked_file(file_, "through", 0600).ok());
    EXPECT_EQ(content(), "through");
    EXPECT_EQ(entries(), 1u);
}

// A file the user has made read-only is not the program's to overwrite: it stays as it is.
TEST_F(WindowsReplaceFile, AReadOnlyFileIsLeftAsItIs) {
    ASSERT_TRUE(replace_file(file_, "kept").ok());
    ASSERT_TRUE(SetFileAttributesW(file_path(file_).c_str(), FILE_ATTRIBUTE_READONLY));
    for (const auto& written : {replace_file(file_, "new"), replace_file(file_, "new", 0600)}) {
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.code(), FileError::not_written);
        EXPECT_NE(written.error().find("read-only"), std::string::npos) << written.error();
    }
    EXPECT_EQ(content(), "kept");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WindowsReplaceFile, AMissingFolderOrAFolderInTheWayFailsAndLeavesNothing) {
    // The step that failed and the system's reason for it.
    const auto written = replace_file(path_name(folder_ / "no such folder" / "file"), "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.code(), FileError::not_written);
    EXPECT_GT(written.error().size(), std::string("cannot make a new file beside it: ").size())
        << written.error();
    EXPECT_EQ(written.error().rfind("cannot make a new file beside it: ", 0), 0u)
        << written.error();
    fs::create_directory(file_path(file_));
    EXPECT_EQ(replace_file(file_, "x").code(), FileError::not_written);
    EXPECT_TRUE(fs::is_directory(file_path(file_)));
    EXPECT_EQ(entries(), 1u);
    fs::remove(file_path(file_));
}

}  // namespace
}  // namespace lanhe
