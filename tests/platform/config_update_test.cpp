/*
 * Checks how update_config_file changes single values in a settings file while the rest of its
 * text stays as the user wrote it. Each test prepares a file, or leaves it missing, applies a list
 * of section, key and value entries, then compares the content byte for byte. Several also load
 * the result with load_config, because writer and reader must agree on what a section, a value and
 * a comment are. An update that is refused must leave the file as it was, and one that succeeds
 * leaves it readable by its owner alone.
 */
#include "platform/config_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/config.h"
#include "support/temp_config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each starts with its own config_.
class ConfigUpdateTest : public ::testing::Test {
protected:
    testing::TempConfigFile config_;
};

// Covers the ways an entry finds its place: a value is replaced where its key stands, a key the
// section lacks goes after the section's last key and before the blank line, and a missing section
// is added at the end.
TEST_F(ConfigUpdateTest, OnlyTheChangedValuesAreRewrittenAndTheFileBecomesPrivate) {
    config_.write(
        "; the shop's settings\n"
        "[Speech]                ; credentials\n"
        "client_id =             ; Baidu speech API key\n"
        "client_secret = old     ; Baidu speech secret\n"
        "future_key = kept\n"
        "offline_voice = true\n"
        "\n"
        "[network]\n"
        "lost_after_s = 120\n");
    // Section and key match without regard to case: "speech" finds "[Speech]" and "CLIENT_SECRET"
    // finds client_secret, and the file keeps its own spelling.
    const auto update =
        update_config_file(config_.path(), {{"speech", "client_id", "id-1"},
                                            {"speech", "CLIENT_SECRET", "a much longer secret"},
                                            {"speech", "offline_voice", "false"},
                                            {"speech", "online_wait_ms", "900"},
                                            {"alerts", "remind_minutes", "10"}});
    ASSERT_TRUE(update.ok()) << update.error();
    // "id-1" uses up blanks that stood before the comment, so that comment keeps its column. The
    // longer secret pushes its comment to the right, with the five blanks between them kept.
    EXPECT_EQ(config_.content(),
              "; the shop's settings\n"
              "[Speech]                ; credentials\n"
              "client_id = id-1        ; Baidu speech API key\n"
              "client_secret = a much longer secret     ; Baidu speech secret\n"
              "future_key = kept\n"
              "offline_voice = false\n"
              "online_wait_ms = 900\n"
              "\n"
              "[network]\n"
              "lost_after_s = 120\n"
              "[alerts]\n"
              "remind_minutes = 10\n");
    // Where files have no modes there is nothing to compare.
    if (testing::FILES_HAVE_MODES) {
        EXPECT_EQ(config_.mode(), 0600u);
    }

    std::ostringstream errors;
    const Config config = load_config(config_.path(), errors);
    EXPECT_EQ(config.speech.client_id, "id-1");
    EXPECT_EQ(config.speech.client_secret, "a much longer secret");
    EXPECT_FALSE(config.speech.offline_voice);
    EXPECT_EQ(config.speech.online_wait_ms, 900);
    EXPECT_EQ(config.alerts.remind_minutes, 10);
    EXPECT_EQ(errors.str(), config_.path() + ":5: unknown key \"future_key\" in [speech]\n");
}

// The section occurs twice and client_id is changed in both places, while the key of the same name
// under [hosts] is not. The last line had no line end and gets none, even as its value becomes
// empty.
TEST_F(ConfigUpdateTest, LineEndsByteOrderMarkAndOtherSectionsStay) {
    config_.write(
        "\xEF\xBB\xBF[speech]\r\n"
        "client_id = a\r\n"
        "[hosts]\r\n"
        "client_id = not this one\r\n"
        "[speech]\r\n"
        "client_id = b ; again\r\n"
        "translator_appid = x",
        0640);
    ASSERT_TRUE(update_config_file(config_.path(), {{"speech", "client_id", "c"},
                                                    {"speech", "translator_appid", ""}})
                    .ok());
    EXPECT_EQ(config_.content(),
              "\xEF\xBB\xBF[speech]\r\n"
              "client_id = c\r\n"
              "[hosts]\r\n"
              "client_id = not this one\r\n"
              "[speech]\r\n"
              "client_id = c ; again\r\n"
              "translator_appid = ");
    if (testing::FILES_HAVE_MODES) {
        // The file was written with mode 0640; the update takes the group's access away.
        EXPECT_EQ(config_.mode(), 0600u);
    }
}

TEST_F(ConfigUpdateTest, AMissingFileIsMadePrivate) {
    ASSERT_TRUE(update_config_file(config_.path(), {{"speech", "client_secret", "s3cret"}}).ok());
    EXPECT_EQ(config_.content(), "[speech]\nclient_secret = s3cret\n");
    if (testing::FILES_HAVE_MODES) {
        EXPECT_EQ(config_.mode(), 0600u);
    }
}

// A value that would read back otherwise is refused, the file untouched and the value unsaid.
TEST_F(ConfigUpdateTest, ValuesThatWouldNotReadBackAreRefused) {
    // Each value below would come back changed: a line break would end the line, blanks at either
    // end would be trimmed, and ";" or "#" at the start or after a blank would begin a comment.
    const std::string before = "[speech]\nclient_secret = old\n";
    for (const char* value : {"line\nbreak", "cr\rhere", " padded", "padded\t", "; comment",
                              "#hash", "a ;b", "a\t#b"}) {
        config_.write(before);
        const auto update =
            update_config_file(config_.path(), {{"speech", "client_secret", value}});
        ASSERT_FALSE(update.ok()) << value;
        EXPECT_EQ(update.code(), ConfigError::not_writable);
        EXPECT_EQ(update.error().find(value), std::string::npos) << update.error();
        EXPECT_EQ(config_.content(), before) << value;
        if (testing::FILES_HAVE_MODES) {
            // The mode is unchanged too: a refused update does not even narrow the access.
            EXPECT_EQ(config_.mode(), 0644u);
        }
    }
    // A key that contains "=" and an empty section name are refused as well.
    EXPECT_FALSE(update_config_file(config_.path(), {{"speech", "a=b", "v"}}).ok());
    EXPECT_FALSE(update_config_file(config_.path(), {{"", "key", "v"}}).ok());
}

TEST_F(ConfigUpdateTest, AnUnreadableFileIsLeftAlone) {
    fs::create_directories(config_.path());  // a folder where the file should be
    const auto update = update_config_file(config_.path(), {{"speech", "client_id", "x"}});
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(update.code(), ConfigError::unreadable);
    // The folder must not have been replaced by a new file.
    EXPECT_TRUE(fs::is_directory(config_.path()));
}

// A section line the reader skips is no place to write to: the value goes to a section the
// reader takes (a new one at the end), and what the reader then finds is what was saved.
TEST_F(ConfigUpdateTest, NoValueGoesIntoASectionTheReaderSkips) {
    struct Case {
        const char* name;
        std::string header;
    };
    // The control character row is split into two literals because "\x01ech" would take the "e"
    // and "c" as further hex digits.
    for (const Case& c : {Case{"no closing ]", "[speech"},
                          Case{"a control character",
                               "[spe\x01"
                               "ech]"},
                          Case{"a form feed after it", "[speech]\f"}}) {
        config_.write(c.header + "\nclient_id = old\n");
        const auto update = update_config_file(config_.path(), {{"speech", "client_id", "new"}});
        ASSERT_TRUE(update.ok()) << c.name << ": " << update.error();
        std::ostringstream errors;
        EXPECT_EQ(load_config(config_.path(), errors).speech.client_id, "new") << c.name;
        // The skipped header and the old value under it stay as they were; the new section follows
        // them.
        EXPECT_EQ(config_.content(), c.header + "\nclient_id = old\n[speech]\nclient_id = new\n")
            << c.name;
    }
}

// Without an LF the reader finds no separate lines here, so an update has no line to replace and
// is refused with a code of its own.
TEST_F(ConfigUpdateTest, AFileWhoseLinesEndInACrAloneIsLeftAsItIs) {
    const std::string content = "[speech]\rclient_id = old\r";
    config_.write(content);
    const auto update = update_config_file(config_.path(), {{"speech", "client_id", "new"}});
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(update.code(), ConfigError::lone_cr);
    EXPECT_NE(update.error().find("a CR alone"), std::string::npos) << update.error();
    EXPECT_EQ(config_.content(), content);
    // The reader says why it reads nothing of it.
    std::ostringstream errors;
    // The value is the empty default, not "old".
    EXPECT_EQ(load_config(config_.path(), errors).speech.client_id, "");
    EXPECT_NE(errors.str().find("a CR alone ends no line"), std::string::npos) << errors.str();
}

TEST_F(ConfigUpdateTest, ASectionNameTheReaderWouldNotTakeIsRefused) {
    for (const char* section : {"spe]ech",
                                "spe\x01"
                                "ech",
                                "speech\t"})
        EXPECT_FALSE(update_config_file(config_.path(), {{section, "client_id", "x"}}).ok())
            << section;
    // This test writes no file first, and the refused updates must not create one.
    EXPECT_EQ(config_.mode(), 0u);
}

}  // namespace
}  // namespace lanhe
