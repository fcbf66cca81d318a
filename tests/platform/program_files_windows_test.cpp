// Where the program keeps its files on Windows: beside itself where it may write, in the
// user's known folders (%APPDATA%, %LOCALAPPDATA%) once installed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/config.h"
#include "platform/file_names.h"
#include "platform/home_folder.h"
#include "platform/program_files.h"
#include "platform/temp_folder.h"
#include "support/environment_setting.h"
#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// An unset variable reads as an empty string, because building a std::string from a null pointer
// is undefined.
std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The expected values come from the running account's own environment, so the test holds for
// whoever runs it. State, cache and data share the local folder, and there is no runtime folder.
TEST(WindowsUserFolders, TheRoamingAndTheLocalApplicationData) {
    const UserFolders folders = user_folders_from_environment();
    EXPECT_EQ(folders.config, setting("APPDATA"));
    EXPECT_EQ(folders.state, setting("LOCALAPPDATA"));
    EXPECT_EQ(folders.cache, folders.state);
    EXPECT_EQ(folders.data, folders.state);
    EXPECT_EQ(folders.runtime, "");
    // The ledger goes below the state folder: C:\Users\shop\AppData\Local gives
    // C:\Users\shop\AppData\Local\lanhe-monitor\receipts.sqlite3.
    EXPECT_EQ(default_ledger_path(), setting("LOCALAPPDATA") + "\\lanhe-monitor\\receipts.sqlite3");
    EXPECT_EQ(home_folder(), setting("USERPROFILE"));
}

TEST(WindowsUserFolders, TheTemporaryFolderEndsWithABackslash) {
    const Text folder = temp_folder();
    ASSERT_FALSE(folder.empty());
    // With the backslash in place a file name can be appended directly; voice_folder takes the
    // same form below.
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(fs::is_directory(file_path(file_name_from_text(folder))));
}

// Invented folders for the two tests that only compare returned strings. Cache and data repeat the
// state folder, just as the environment gives them.
const UserFolders FOLDERS{.config = "C:\\Users\\shop\\AppData\\Roaming",
                          .state = "C:\\Users\\shop\\AppData\\Local",
                          .cache = "C:\\Users\\shop\\AppData\\Local",
                          .data = "C:\\Users\\shop\\AppData\\Local",
                          .runtime = {}};

TEST(WindowsProgramFiles, AProgramInItsOwnFolderKeepsItsFilesBesideItself) {
    // The second argument tells whether the program is installed; false puts the configuration,
    // settings, log, clips and Restart.bat in the program's folder.
    const ProgramFiles files = program_files("D:\\shop", false, FOLDERS, "C:\\Temp\\");
    EXPECT_EQ(files.config_file, "D:\\shop\\config.ini");
    EXPECT_EQ(files.settings_file, "D:\\shop\\sz.ini");
    EXPECT_EQ(files.restart_folder, "D:\\shop");
    // The voice folder is the temporary folder exactly as passed in, even for a program that keeps
    // its other files beside itself.
    EXPECT_EQ(files.voice_folder, "C:\\Temp\\");
    // The voice and clips folders end with a backslash, while the restart and instance folders do
    // not; code that appends a name must know which it has.
    EXPECT_EQ(files.clips_folder, "D:\\shop\\segments\\");
    EXPECT_EQ(files.log_file, "D:\\shop\\lanhe-monitor.log");
    // The instance folder stays below the user's state folder in this case too, so it does not
    // depend on where the program lies.
    EXPECT_EQ(files.instance_folder, "C:\\Users\\shop\\AppData\\Local\\lanhe-monitor");
}

TEST(WindowsProgramFiles, AnInstalledProgramKeepsItsFilesInTheUsersFolders) {
    // None of the expected paths lies in the program's folder: configuration and settings go to
    // the roaming folder, the others to the local one.
    const ProgramFiles files =
        program_files("C:\\Program Files\\lanhe-monitor", true, FOLDERS, "C:\\Temp\\");
    const std::string roaming = "C:\\Users\\shop\\AppData\\Roaming\\lanhe-monitor\\";
    const std::string local = "C:\\Users\\shop\\AppData\\Local\\lanhe-monitor";
    EXPECT_EQ(files.config_file, roaming + "config.ini");
    EXPECT_EQ(files.settings_file, roaming + "sz.ini");
    EXPECT_EQ(files.restart_folder, local);
    // Once installed, the program no longer uses the temporary folder it is given: voice files go
    // to its local folder.
    EXPECT_EQ(files.voice_folder, local + "\\");
    EXPECT_EQ(files.clips_folder, local + "\\segments\\");
    EXPECT_EQ(files.log_file, local + "\\lanhe-monitor.log");
}

class WindowsProgramFolders : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder_); }
    std::string in_scratch(const std::string& name) const { return path_name(folder_ / name); }

    // GoogleTest builds a new fixture object for each test, so each one starts with a folder made
    // for it alone.
    fs::path folder_ = test::made_scratch_folder("lanhe-folders");
};

TEST_F(WindowsProgramFolders, OnlyAFolderTheUserMayWriteToOutsideProgramFilesKeepsTheFiles) {
    EXPECT_TRUE(folder_is_writable(path_name(folder_)));
    // Finding out whether the folder is writable must leave nothing behind in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
    EXPECT_FALSE(folder_is_writable(in_scratch("missing")));
    // Program Files is refused whatever rights the test run has, and so is a folder below it,
    // whether or not it exists.
    EXPECT_FALSE(folder_is_writable(setting("ProgramFiles")));
    EXPECT_FALSE(folder_is_writable(setting("ProgramFiles") + "\\lanhe-monitor"));
}

TEST_F(WindowsProgramFolders, TheInstalledProgramsFoldersAreMade) {
    const UserFolders folders{.config = in_scratch("roaming"),
                              .state = in_scratch("local"),
                              .cache = in_scratch("local"),
                              .data = in_scratch("local"),
                              .runtime = {}};
    ProgramFiles files = program_files("C:\\Program Files\\x", true, folders, "C:\\Temp\\");
    std::ostringstream errors;
    ASSERT_TRUE(make_program_folders(files, errors)) << errors.str();
    // Making the folders is not enough: both must also be private to the user.
    for (const char* made : {"roaming\\lanhe-monitor", "local\\lanhe-monitor"})
        EXPECT_TRUE(is_private_folder(in_scratch(made))) << made;

    // A plain file now stands where the roaming folder should be, so no lanhe-monitor folder can
    // be made below it; the local folder could still be made, but one failure is enough for false.
    std::ofstream(folder_ / "file") << "not a folder";
    ProgramFiles blocked = program_files("C:\\x", true,
                                         {.config = in_scratch("file"),
                                          .state = in_scratch("local"),
                                          .cache = in_scratch("local"),
                                          .data = in_scratch("local"),
                                          .runtime = {}},
                                         "C:\\Temp\\");
    std::ostringstream said;
    EXPECT_FALSE(make_program_folders(blocked, said));
    EXPECT_NE(said.str().find("cannot make the folder"), std::string::npos) << said.str();
}

TEST_F(WindowsProgramFolders, RestartBatBesideTheProgramOnlyWhereTheUserMayWrite) {
    const UserFolders folders{.config = in_scratch("roaming"),
                              .state = in_scratch("local"),
                              .cache = in_scratch("local"),
                              .data = in_scratch("local"),
                              .runtime = {}};
    ProgramFiles beside = program_files(path_name(folder_), false, folders, "C:\\Temp\\");
    std::ostringstream errors;
    ASSERT_TRUE(make_program_folders(beside, errors)) << errors.str();
    // The scratch folder is writable, so the restart folder chosen by program_files stays.
    EXPECT_EQ(beside.restart_folder, path_name(folder_));
    ProgramFiles elsewhere = program_files(in_scratch("missing"), false, folders, "C:\\Temp\\");
    ASSERT_TRUE(make_program_folders(elsewhere, errors)) << errors.str();
    // make_program_folders changes the structure it is given: the program's folder is missing and
    // so not writable, and restart_folder moves to the user's local folder.
    EXPECT_EQ(elsewhere.restart_folder, in_scratch("local\\lanhe-monitor"));
}

TEST(WindowsNamedConfigFile, ARelativeNameIsTakenFromTheCurrentFolder) {
    // Environment variables belong to the whole process, so a test running at the same time in it
    // would see this one's changes.
    LANHE_SKIP_UNLESS_ALONE();
    test::EnvironmentSetting named("LANHE_CONFIG", "shop.ini");
    EXPECT_EQ(named_config_file("D:\\shop"), "D:\\shop\\shop.ini");
    // An absolute path is returned as it is, without the folder put in front.
    named.set("C:\\lanhe.ini");
    EXPECT_EQ(named_config_file("D:\\shop"), "C:\\lanhe.ini");
    named.set(nullptr);
    // No name gives no value rather than an empty path, so a caller can tell that nothing was
    // named.
    EXPECT_EQ(named_config_file("D:\\shop"), std::nullopt);
}

}  // namespace
}  // namespace lanhe
