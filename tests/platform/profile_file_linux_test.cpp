// Profile files on Linux: the file's mode stays, and a name is the bytes it is.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/profile_file.h"
#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class LinuxProfileFile : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_ = test::made_scratch_folder("lanhe-profile");
    std::string file_ = (folder_ / "sz.ini").string();
};

TEST_F(LinuxProfileFile, KeepsThePermissionsOfTheFile) {
    std::ofstream(file_, std::ios::binary) << "[a]\r\n";
    ::chmod(file_.c_str(), 0600);
    ASSERT_TRUE(write_profile_string("a", "k", "1", file_));
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::directory_iterator(folder_)->path().filename(), "sz.ini");  // no leftovers
}

// The name goes to the system as the bytes it is: a program folder whose name has no GBK
// form (emoji, Korean) or is not UTF-8 at all keeps its sz.ini.
TEST_F(LinuxProfileFile, AnyFolderNameKeepsItsFile) {
    for (const char* name : {"收款 🧾 가게", "\xFF\xFEnot-utf8", "\xC9\xE8\xD6\xC3"}) {
        const fs::path folder = folder_ / name;
        fs::create_directory(folder);
        ASSERT_TRUE(write_profile_string("a", "k", "1", folder / "sz.ini")) << name;
        EXPECT_TRUE(fs::is_regular_file(folder / "sz.ini")) << name;
        EXPECT_EQ(read_profile_string("a", "k", {}, folder / "sz.ini"), "1") << name;
        ASSERT_TRUE(write_profile_string("a", "k", {}, folder / "sz.ini")) << name;
        EXPECT_EQ(read_profile_string("a", "k", "-", folder / "sz.ini"), "") << name;
    }
}

}  // namespace
}  // namespace lanhe
