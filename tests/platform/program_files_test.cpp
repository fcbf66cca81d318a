// Where the program keeps its files: beside itself in a folder it may write to, in the user's
// XDG folders once installed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/program_files.h"
#include "support/environment_setting.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Each root differs from the others, so an expected path shows which of them it was built from.
const UserFolders FOLDERS{.config = "/home/shop/.config",
                          .state = "/home/shop/.local/state",
                          .cache = "/home/shop/.cache",
                          .data = "/home/shop/.local/share",
                          .runtime = "/run/user/1000"};

TEST(ProgramFiles, AProgramInItsOwnFolderKeepsItsFilesBesideItself) {
    // The last argument is the temporary folder. Outside an installation it becomes the voice
    // folder unchanged, while the clips stay beside the program. Those two names end in a slash;
    // the restart and instance folders do not.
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
    // Neither "/usr/bin" nor "/tmp/" may turn up in a result: settings go under config, sounds
    // under cache, the log under state, and what lives only as long as the session under runtime.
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
    // An empty name means that there is no such folder. The log's state folder then takes both the
    // script and the lock.
    folders.runtime.clear();
    const ProgramFiles files = program_files("/usr/bin", true, folders, "/tmp/");
    EXPECT_EQ(files.restart_folder, "/home/shop/.local/state/lanhe-monitor");
    EXPECT_EQ(files.instance_folder, "/home/shop/.local/state/lanhe-monitor");
}

class ScratchFolder : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        // A test may have taken the write bits away, and without them a user other than root could
        // not empty the folder. The error code keeps this quiet when the folder was never made.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    // The name is fixed, so two tests of this fixture must not run at the same time in one current
    // folder. The tests make the folder themselves.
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
    fs::create_directories(folder / "runtime");
    // The runtime folder is the only one made beforehand, and it needs mode 0700: with 0755 it
    // would be passed over for the state folder, and the checks below would fail.
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    std::ostringstream errors;
    // Not const, because make_program_folders may put other folders into it when the first choice
    // will not do.
    ProgramFiles files = program_files("/usr/bin", true, folders, "/tmp/");
    ASSERT_TRUE(make_program_folders(files, errors)) << errors.str();
    EXPECT_EQ(files.instance_folder, (folder / "runtime" / "lanhe-monitor").string());
    EXPECT_EQ(files.restart_folder, files.instance_folder);
    for (const char* made : {"config", "state", "cache", "runtime"}) {
        const auto status = fs::status(folder / made / "lanhe-monitor");
        EXPECT_EQ(status.type(), fs::file_type::directory) << made;
        // perms::all covers just the nine read, write and execute bits, so a set-group-ID bit
        // taken over from the parent does not disturb the comparison.
        EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
}

TEST_F(ScratchFolder, AFolderThatCannotBeMadeIsReported) {
    fs::create_directories(folder);
    // A plain file as the parent makes the folder impossible even for root, whom missing
    // permission bits would not stop.
    std::ofstream(folder / "file") << "not a folder";
    const UserFolders folders{.config = (folder / "file").string(),
                              .state = (folder / "state").string(),
                              .cache = (folder / "cache").string(),
                              .data = (folder / "data").string(),
                              .runtime = {}};
    std::ostringstream errors;
    ProgramFiles files = program_files("/usr/bin", true, folders, "/tmp/");
    EXPECT_FALSE(make_program_folders(files, errors));
    EXPECT_NE(errors.str().find("file/lanhe-monitor: cannot make the folder"), std::string::npos)
        << errors.str();
}

// The lock, the socket and Restart.sh only go to a folder of this user's alone; a runtime
// folder another user owns or may write to (the tests run as root, so ownership and mode are
// what is checked, not what the system would let through) gives way to the state folder.
class PrivateFolders : public ScratchFolder {
protected:
    void SetUp() override {
        fs::create_directories(runtime());
        // Set outright, since the usual umask would leave 0755, which already counts as too open
        // for a runtime folder.
        fs::permissions(runtime(), fs::perms::owner_all);
    }
    fs::path runtime() const { return folder / "runtime"; }
    UserFolders folders() const {
        return {.config = (folder / "config").string(),
                .state = (folder / "state").string(),
                .cache = (folder / "cache").string(),
                .data = (folder / "data").string(),
                .runtime = runtime().string()};
    }
    // Where an installed program puts its lock, with what it said about the folders.
    std::pair<ProgramFiles, std::string> chosen(UserFolders user_folders, bool installed = true,
                                                const std::string& executable = "/usr/bin") {
        // The temporary folder lies inside the scratch folder too, so whatever falls back to it is
        // removed with the rest. "executable" is the folder of the program, not its file.
        ProgramFiles files =
            program_files(executable, installed, user_folders, (folder / "tmp").string() + "/");
        std::ostringstream errors;
        // The returned success is left aside: the tests judge by the folders now in files and by
        // the messages.
        make_program_folders(files, errors);
        return {files, errors.str()};
    }
    // Where the lock is expected once the runtime folder has been turned down.
    std::string state_instance() const { return (folder / "state" / "lanhe-monitor").string(); }
};

TEST_F(PrivateFolders, AForeignOrOpenRuntimeFolderGivesWayToTheStateFolder) {
    struct Case {
        const char* name;
        // Changes a fresh, private runtime folder into the one under test. It returns nothing, as
        // ASSERT_EQ needs; a failed one leaves only this function, not the loop.
        std::function<void(const fs::path& runtime)> spoil;
    };
    // The first two cases spoil the runtime folder itself, the other three what lies at
    // "lanhe-monitor" inside it.
    const Case cases[] = {
        {"runtime folder of another user, mode 0777",
         [](const fs::path& runtime) {
             // Giving a folder to another user takes root's rights.
             ASSERT_EQ(::chown(runtime.c_str(), 4321, 4321), 0);
             ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
         }},
        {"runtime folder of mode 0755",
         [](const fs::path& runtime) { ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0); }},
        {"instance folder of another user, mode 0777",
         [](const fs::path& runtime) {
             fs::create_directory(runtime / "lanhe-monitor");
             ASSERT_EQ(::chown((runtime / "lanhe-monitor").c_str(), 4321, 4321), 0);
             ASSERT_EQ(::chmod((runtime / "lanhe-monitor").c_str(), 0777), 0);
         }},
        {"instance folder a link to another's folder",
         [this](const fs::path& runtime) {
             // The target is made by the test's own user, so it is the link itself that has to be
             // refused.
             fs::create_directory(folder / "elsewhere");
             fs::create_directory_symlink(folder / "elsewhere", runtime / "lanhe-monitor");
         }},
        {"a file where the instance folder should be",
         [](const fs::path& runtime) { std::ofstream(runtime / "lanhe-monitor") << "x"; }},
    };
    for (const Case& c : cases) {
        // Clears the state folder of the previous case as well, so each fallback is made from
        // nothing. SetUp is called by hand because the framework runs it once per test, not once
        // per case.
        fs::remove_all(folder);
        SetUp();
        c.spoil(runtime());
        const auto [files, said] = chosen(folders());
        EXPECT_EQ(files.instance_folder, state_instance()) << c.name;
        EXPECT_EQ(files.restart_folder, state_instance()) << c.name;
        EXPECT_TRUE(is_private_folder(files.instance_folder)) << c.name;
        EXPECT_NE(said.find("this user's"), std::string::npos) << c.name << ": " << said;
    }
}

TEST_F(PrivateFolders, AnInstanceFolderLeftWithAWideModeIsNarrowed) {
    fs::create_directory(runtime() / "lanhe-monitor");
    // The same mode on a folder of another user makes the program go elsewhere, as the third case
    // above shows. On the user's own folder it is put right, and the folder is kept.
    ASSERT_EQ(::chmod((runtime() / "lanhe-monitor").c_str(), 0777), 0);
    const auto [files, said] = chosen(folders());
    EXPECT_EQ(files.instance_folder, (runtime() / "lanhe-monitor").string()) << said;
    EXPECT_TRUE(is_private_folder(files.instance_folder));
}

TEST_F(PrivateFolders, ASocketNameTooLongForTheSystemTakesAShorterFolder) {
    UserFolders user_folders = folders();
    // A Unix socket's name holds at most 107 bytes on Linux. The 101 bytes of "/rrr...", 14 of
    // "/lanhe-monitor" and 21 of "/lanhe-monitor.socket" make 136 even before the scratch folder's
    // own path.
    const fs::path deep = runtime() / std::string(100, 'r');
    fs::create_directories(deep);
    // Private like any good runtime folder, so that only its length speaks against it.
    fs::permissions(deep, fs::perms::owner_all);
    user_folders.runtime = deep.string();
    const auto [files, said] = chosen(user_folders);
    EXPECT_EQ(files.instance_folder, state_instance()) << said;
    EXPECT_NE(said.find("too long a name"), std::string::npos) << said;

    // Now runtime and state are both too long, which leaves the temporary folder. The user's id in
    // the name there keeps users who share that folder apart.
    user_folders.state = (folder / std::string(100, 's')).string();
    const auto [short_files, short_said] = chosen(user_folders);
    EXPECT_EQ(short_files.instance_folder,
              (folder / "tmp" / ("lanhe-monitor-" + std::to_string(::geteuid()))).string())
        << short_said;
    EXPECT_TRUE(is_private_folder(short_files.instance_folder));
    // For root "/scratch/tmp/lanhe-monitor-0" takes 28 bytes and the socket's part 21, so the
    // tests' current folder may have no more than 58.
    EXPECT_LE(short_files.instance_folder.size() + std::strlen("/lanhe-monitor.socket"), 107u);
}

TEST_F(PrivateFolders, RestartScriptBesideTheProgramOnlyInAFolderOfTheUsersOwn) {
    const fs::path program = folder / "program";
    fs::create_directories(program);
    // Others may read and enter this folder but not write to it, which is enough for the script; a
    // runtime folder has to be closed to them altogether.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    EXPECT_EQ(chosen(folders(), false, program.string()).first.restart_folder, program.string());
    ASSERT_EQ(::chmod(program.c_str(), 0777), 0);
    const auto [files, said] = chosen(folders(), false, program.string());
    EXPECT_EQ(files.restart_folder, (runtime() / "lanhe-monitor").string()) << said;
    // The mode is put back first, so that the foreign owner is the only thing wrong in the last
    // check.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(::chown(program.c_str(), 4321, 4321), 0);
    EXPECT_EQ(chosen(folders(), false, program.string()).first.restart_folder,
              (runtime() / "lanhe-monitor").string());
}

TEST(NamedConfigFile, ARelativeNameIsTakenFromTheCurrentFolder) {
    LANHE_SKIP_UNLESS_ALONE();
    // The environment belongs to the whole process, so a change here would reach anything else
    // running in it.
    test::EnvironmentSetting named("LANHE_CONFIG", "shop.ini");
    EXPECT_EQ(named_config_file("/home/shop"), "/home/shop/shop.ini");
    // An absolute name is taken as it is, without the current folder before it.
    named.set("/etc/lanhe.ini");
    EXPECT_EQ(named_config_file("/home/shop"), "/etc/lanhe.ini");
    // An empty setting gives no file at all, just like the null one below; joined to the current
    // folder it would name the folder itself.
    named.set("");
    EXPECT_EQ(named_config_file("/home/shop"), std::nullopt);
    named.set(nullptr);
    EXPECT_EQ(named_config_file("/home/shop"), std::nullopt);
}

TEST(UserFolders, SettingsThatAreNoAbsolutePathsCountAsUnset) {
    LANHE_SKIP_UNLESS_ALONE();
    test::EnvironmentSetting home("HOME", "/home/shop");
    // One setting of each kind: relative, absolute, null and empty. Only the absolute one is used;
    // config and cache fall back to their usual places under HOME.
    test::EnvironmentSetting config("XDG_CONFIG_HOME", "relative/config");
    test::EnvironmentSetting state("XDG_STATE_HOME", "/srv/state");
    test::EnvironmentSetting cache("XDG_CACHE_HOME", nullptr);
    test::EnvironmentSetting runtime("XDG_RUNTIME_DIR", "");
    const UserFolders folders = user_folders_from_environment();
    EXPECT_EQ(folders.config, "/home/shop/.config");
    EXPECT_EQ(folders.state, "/srv/state");
    EXPECT_EQ(folders.cache, "/home/shop/.cache");
    // The runtime folder has no default under HOME. It stays empty, which program_files takes as
    // the sign to use the state folder.
    EXPECT_EQ(folders.runtime, "");
}

}  // namespace
}  // namespace lanhe
