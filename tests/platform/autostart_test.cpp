/*
 * Checks the desktop entry that starts the program with the user's session: where it lives, how it
 * is written, read back and removed, and how a path is quoted in its Exec line. The tests that
 * write files work in a new temporary folder, made before each test and removed after it, so the
 * user's own entry is left alone.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/environment_setting.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using test::EnvironmentSetting;

std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/lanhe-autostart-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The autostart folder is not created here, so enable_autostart has to make it before it
        // can write the entry.
        entry_ = (folder_ / "autostart" / "lanhe-monitor.desktop").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    std::string entry_;
};

TEST_F(AutostartTest, TheEntryLivesUnderTheConfigHomeOrTheHomeFolder) {
    LANHE_SKIP_UNLESS_ALONE();
    // Environment variables belong to the whole process, so other tests running in it at the same
    // time would see these values.
    EnvironmentSetting config_home("XDG_CONFIG_HOME", "/cfg");
    EnvironmentSetting home("HOME", "/home/shop");
    EXPECT_EQ(autostart_entry_path(), "/cfg/autostart/lanhe-monitor.desktop");
    // The XDG rules call for absolute paths, so a relative one is ignored and the entry falls back
    // to .config under HOME, just as when the variable is unset.
    config_home.set("relative/cfg");
    EXPECT_EQ(autostart_entry_path(), "/home/shop/.config/autostart/lanhe-monitor.desktop");
    config_home.set(nullptr);
    EXPECT_EQ(autostart_entry_path(), "/home/shop/.config/autostart/lanhe-monitor.desktop");
}

TEST_F(AutostartTest, WrittenReadBackAndRemoved) {
    EXPECT_FALSE(autostart_enabled(entry_));
    ASSERT_TRUE(enable_autostart(entry_, "/opt/lanhe/lanhe-monitor"));
    EXPECT_TRUE(autostart_enabled(entry_));
    const std::string entry = content_of(entry_);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/opt/lanhe/lanhe-monitor\"\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName="), std::string::npos);

    ASSERT_TRUE(enable_autostart(entry_, "/opt/lanhe/lanhe-monitor"));  // again: no harm
    EXPECT_TRUE(autostart_enabled(entry_));
    EXPECT_TRUE(disable_autostart(entry_));
    EXPECT_FALSE(fs::exists(entry_));
    EXPECT_FALSE(autostart_enabled(entry_));
    EXPECT_TRUE(disable_autostart(entry_));  // already gone
}

// The user (or the desktop's own settings) may have switched the entry off without removing it.
TEST_F(AutostartTest, AnEntrySwitchedOffDoesNotCount) {
    fs::create_directories(fs::path(entry_).parent_path());
    const char* switched_off[] = {
        "[Desktop Entry]\nExec=x\nHidden=true\n",
        "[Desktop Entry]\nExec=x\nHidden = True\n",
        "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n",
    };
    for (const char* entry : switched_off) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next line reads it.
        std::ofstream(entry_) << entry;
        EXPECT_FALSE(autostart_enabled(entry_)) << entry;
    }
    // Hidden counts only in the [Desktop Entry] group; here it belongs to an action, so the entry
    // stays enabled.
    std::ofstream(entry_) << "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n";
    EXPECT_TRUE(autostart_enabled(entry_));
    ASSERT_TRUE(enable_autostart(entry_, "/opt/lanhe/lanhe-monitor"));  // switched on again
    EXPECT_TRUE(autostart_enabled(entry_));
}

TEST_F(AutostartTest, NoEntryForAPathThatCannotStandInOne) {
    EXPECT_FALSE(enable_autostart(entry_, ""));
    // Written as it is, the line break would end the Exec line and make Hidden=true a key of the
    // entry.
    EXPECT_FALSE(enable_autostart(entry_, "/opt/a\nHidden=true"));
    EXPECT_FALSE(fs::exists(entry_));
    fs::create_directories(folder_ / "blocked");
    std::ofstream(folder_ / "blocked" / "autostart") << "a file where the folder goes";
    EXPECT_FALSE(enable_autostart((folder_ / "blocked/autostart/x.desktop").string(), "/a"));
}

// Inside the quotes a backslash goes before each double quote, backtick, dollar sign and
// backslash; then the rules for string values double every backslash. So a double quote gets two
// backslashes before it, and a single backslash becomes four. A percent sign is doubled because it
// would otherwise start a field code.
TEST(DesktopExecArgument, QuotedAndEscapedTwice) {
    const struct {
        const char* argument;
        const char* written;
    } cases[] = {
        {"/opt/lanhe/lanhe-monitor", R"("/opt/lanhe/lanhe-monitor")"},
        {"/home/shop/澜禾 监控/lanhe-monitor", R"("/home/shop/澜禾 监控/lanhe-monitor")"},
        {"/a/100%/b", R"("/a/100%%/b")"},
        {R"(/a/"q"/b)", R"("/a/\\"q\\"/b")"},
        {"/a/$HOME/`x`", R"("/a/\\$HOME/\\`x\\`")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/a;b'c&d", R"("/a;b'c&d")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop_exec_argument(c.argument), c.written) << c.argument;
}

}  // namespace
}  // namespace lanhe
