/*
 * Tests both ways of replacing a file on a POSIX system, each test in a new folder under /tmp.
 * replace_file puts a new file in place of whatever has the name, even a link, while
 * replace_linked_file writes through a link to its target and refuses some links. The fixture's
 * helpers then read back the bytes, the permissions and the number of entries.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/lanhe-replace-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = (folder_ / "file.bin").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string content() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    mode_t mode() const {
        struct stat info {};
        // The mask drops the file type bits and keeps the permissions; a failed stat gives 0. stat
        // follows links, so for a link this is the target's mode.
        return ::stat(file_.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // Only the file itself: no half-written copy is left beside it.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::string file_;
};

TEST_F(ReplaceFileTest, ANewFileHoldsTheBytesWithOrdinaryPermissions) {
    // The length is given because the zero byte would otherwise end the string after "a".
    const std::string bytes("a\0b\r\n\xFF", 6);
    ASSERT_TRUE(replace_file(file_, bytes).ok());
    EXPECT_EQ(content(), bytes);
    EXPECT_EQ(mode(), 0644u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, AnOldFileIsReplacedAndKeepsItsPermissions) {
    // Old bytes left behind the shorter new content would show up in content().
    std::ofstream(file_, std::ios::binary) << "old content, longer than the new";
    ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
    ASSERT_TRUE(replace_file(file_, "new").ok());
    EXPECT_EQ(content(), "new");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, ASymbolicLinkIsReplacedNotFollowed) {
    const std::string target = (folder_ / "target").string();
    std::ofstream(target, std::ios::binary) << "kept";
    fs::create_symlink(target, file_);
    ASSERT_TRUE(replace_file(file_, "new").ok());
    EXPECT_EQ(content(), "new");
    EXPECT_FALSE(fs::is_symlink(file_));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(ReplaceFileTest, AMissingFolderFailsAndLeavesNothing) {
    const auto written = replace_file((folder_ / "no such folder" / "file").string(), "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.code(), FileError::not_written);
    EXPECT_NE(written.error().find("No such file"), std::string::npos) << written.error();
    EXPECT_EQ(entries(), 0u);
}

TEST_F(ReplaceFileTest, ALinkOfTheUsersOwnIsWrittenThroughEvenToAFileNotThereYet) {
    // The relative target is resolved from the link's own folder, and no such file exists yet.
    fs::create_symlink("target.bin", file_);
    ASSERT_TRUE(replace_linked_file(file_, "through", 0600).ok());
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(content(), "through");
    EXPECT_TRUE(fs::is_regular_file(folder_ / "target.bin"));
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(ReplaceFileTest, ALinkOfAnotherUsersOrACircleIsNotFollowed) {
    std::ofstream(folder_ / "target.bin") << "kept";
    fs::create_symlink("target.bin", file_);
    // lchown changes the owner of the link, not of its target. Giving it to another user takes
    // root's rights, so the test stops here without them.
    ASSERT_EQ(::lchown(file_.c_str(), 4321, 4321), 0);
    EXPECT_EQ(replace_linked_file(file_, "trap", 0600).code(), FileError::foreign_link);
    EXPECT_EQ(content(), "kept");
    fs::remove(file_);
    // The link now points to itself, and the circle is reported with the same code as a foreign
    // link.
    fs::create_symlink("file.bin", file_);
    EXPECT_EQ(replace_linked_file(file_, "round", 0600).code(), FileError::foreign_link);
}

}  // namespace
}  // namespace lanhe
