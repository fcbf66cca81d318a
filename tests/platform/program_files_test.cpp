// Where the program keeps its files: beside itself in a folder it may write to, in the user's
// XDG folders once installed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/program_files.h"
#include "support/environment_setting.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

const UserFolders FOLDERS{.config = "/home/shop/.config",
                          .state = "/home/shop/.local/state",
                          .cache = "/home/shop/.cache",
                          .data = "/home/shop/.local/share",
                          .runtime = "/run/user/1000"};

TEST(ProgramFiles, AProgramInItsOwnFolderKeepsItsFilesBesideItself) {
    const ProgramFiles files = program_files("/opt/shop", false, FOLDERS, "/tmp/");
    EXPECT_FALSE(files.installed);
    EXPECT_EQ(files.config_file, "/opt/shop/config.ini");
    EXPECT_EQ(files.settings_file, "/opt/shop/sz.ini");
    EXPECT_EQ(files.restart_folder, "/opt/shop");
    EXPECT_EQ(files.voice_folder, "/tmp/");
    EXPECT_EQ(files.clips_folder, "/opt/shop/segments/");
    EXPECT_EQ(files.log_file, "/opt/shop/lanhe-monitor.log");
    // One copy per user, wherever the copy lies.
    EXPECT_EQ(files.instance_folder, "/run/user/1000/lanhe-monitor");
}

TEST(ProgramFiles, AnInstalledProgramKeepsItsFilesInTheUsersFolders) {
    const ProgramFiles files = program_files("/usr/bin", true, FOLDERS, "/tmp/");
    EXPECT_TRUE(files.installed);
    EXPECT_EQ(files.config_file, "/home/shop/.config/lanhe-monitor/config.ini");
    EXPECT_EQ(files.settings_file, "/home/shop/.config/lanhe-monitor/sz.ini");
    EXPECT_EQ(files.restart_folder, "/run/user/1000/lanhe-monitor");
    EXPECT_EQ(files.voice_folder, "/home/shop/.cache/lanhe-monitor/");
    EXPECT_EQ(files.clips_folder, "/home/shop/.cache/lanhe-monitor/segments/");
    EXPECT_EQ(files.log_file, "/home/shop/.local/state/lanhe-monitor/lanhe-monitor.log");
    EXPECT_EQ(files.instance_folder, "/run/user/1000/lanhe-monitor");
}

TEST(ProgramFiles, WithoutARuntimeFolderTheLockAndTheScriptGoToTheStateFolder) {
    UserFolders folders = FOLDERS;
    folders.runtime.clear();
    const ProgramFiles files = program_files("/usr/bin", true, folders, "/tmp/");
    EXPECT_EQ(files.restart_folder, "/home/shop/.local/state/lanhe-monitor");
    EXPECT_EQ(files.instance_folder, "/home/shop/.local/state/lanhe-monitor");
}

class ScratchFolder : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    fs::path folder = fs::current_path() / "scratch";
};

TEST_F(ScratchFolder, OnlyAFolderTheUserMayWriteToKeepsTheFiles) {
    fs::create_directories(folder);
    EXPECT_TRUE(folder_is_writable(folder.string()));
    // Even for root, who passes every permission check, a folder without write bits is not
    // the program's to write to.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(folder_is_writable(folder.string()));
    EXPECT_FALSE(folder_is_writable((folder / "missing").string()));
    EXPECT_FALSE(folder_is_writable("/usr/bin"));
}

TEST_F(ScratchFolder, TheInstalledProgramsFoldersAreMadeForThisUserOnly) {
    const UserFolders folders{.config = (folder / "config").string(),
                              .state = (folder / "state").string(),
                              .cache = (folder / "cache").string(),
                              .data = (folder / "data").string(),
                              .runtime = (folder / "runtime").string()};
    std::ostringstream errors;
    ASSERT_TRUE(make_program_folders(program_files("/usr/bin", true, folders, "/tmp/"), errors))
        << errors.str();
    for (const char* made : {"config", "state", "cache", "runtime"}) {
        const auto status = fs::status(folder / made / "lanhe-monitor");
        EXPECT_EQ(status.type(), fs::file_type::directory) << made;
        EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
}

TEST_F(ScratchFolder, AFolderThatCannotBeMadeIsReported) {
    fs::create_directories(folder);
    std::ofstream(folder / "file") << "not a folder";
    const UserFolders folders{.config = (folder / "file").string(),
                              .state = (folder / "state").string(),
                              .cache = (folder / "cache").string(),
                              .data = (folder / "data").string(),
                              .runtime = {}};
    std::ostringstream errors;
    EXPECT_FALSE(make_program_folders(program_files("/usr/bin", true, folders, "/tmp/"), errors));
    EXPECT_NE(errors.str().find("file/lanhe-monitor: cannot make the folder"), std::string::npos)
        << errors.str();
}

TEST(NamedConfigFile, ARelativeNameIsTakenFromTheCurrentFolder) {
    LANHE_SKIP_UNLESS_ALONE();
    test::EnvironmentSetting named("LANHE_CONFIG", "shop.ini");
    EXPECT_EQ(named_config_file("/home/shop"), "/home/shop/shop.ini");
    named.set("/etc/lanhe.ini");
    EXPECT_EQ(named_config_file("/home/shop"), "/etc/lanhe.ini");
    named.set("");
    EXPECT_EQ(named_config_file("/home/shop"), std::nullopt);
    named.set(nullptr);
    EXPECT_EQ(named_config_file("/home/shop"), std::nullopt);
}

TEST(UserFolders, SettingsThatAreNoAbsolutePathsCountAsUnset) {
    LANHE_SKIP_UNLESS_ALONE();
    test::EnvironmentSetting home("HOME", "/home/shop");
    test::EnvironmentSetting config("XDG_CONFIG_HOME", "relative/config");
    test::EnvironmentSetting state("XDG_STATE_HOME", "/srv/state");
    test::EnvironmentSetting cache("XDG_CACHE_HOME", nullptr);
    test::EnvironmentSetting runtime("XDG_RUNTIME_DIR", "");
    const UserFolders folders = user_folders_from_environment();
    EXPECT_EQ(folders.config, "/home/shop/.config");
    EXPECT_EQ(folders.state, "/srv/state");
    EXPECT_EQ(folders.cache, "/home/shop/.cache");
    EXPECT_EQ(folders.runtime, "");
}

}  // namespace
}  // namespace lanhe
