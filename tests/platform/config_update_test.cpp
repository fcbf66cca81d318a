#include "platform/config_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/config.h"
#include "support/temp_config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class ConfigUpdateTest : public ::testing::Test {
protected:
    testing::TempConfigFile config_;
};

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
    const ConfigUpdate update =
        update_config_file(config_.path(), {{"speech", "client_id", "id-1"},
                                            {"speech", "CLIENT_SECRET", "a much longer secret"},
                                            {"speech", "offline_voice", "false"},
                                            {"speech", "online_wait_ms", "900"},
                                            {"alerts", "remind_minutes", "10"}});
    ASSERT_TRUE(update.ok) << update.error;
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
    EXPECT_EQ(config_.mode(), 0600u);

    std::ostringstream errors;
    const Config config = load_config(config_.path(), errors);
    EXPECT_EQ(config.speech.client_id, "id-1");
    EXPECT_EQ(config.speech.client_secret, "a much longer secret");
    EXPECT_FALSE(config.speech.offline_voice);
    EXPECT_EQ(config.speech.online_wait_ms, 900);
    EXPECT_EQ(config.alerts.remind_minutes, 10);
    EXPECT_EQ(errors.str(), config_.path() + ":5: unknown key \"future_key\" in [speech]\n");
}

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
                    .ok);
    EXPECT_EQ(config_.content(),
              "\xEF\xBB\xBF[speech]\r\n"
              "client_id = c\r\n"
              "[hosts]\r\n"
              "client_id = not this one\r\n"
              "[speech]\r\n"
              "client_id = c ; again\r\n"
              "translator_appid = ");
    EXPECT_EQ(config_.mode(), 0600u);
}

TEST_F(ConfigUpdateTest, AMissingFileIsMadePrivate) {
    ASSERT_TRUE(update_config_file(config_.path(), {{"speech", "client_secret", "s3cret"}}).ok);
    EXPECT_EQ(config_.content(), "[speech]\nclient_secret = s3cret\n");
    EXPECT_EQ(config_.mode(), 0600u);
}

// A value that would read back otherwise is refused, the file untouched and the value unsaid.
TEST_F(ConfigUpdateTest, ValuesThatWouldNotReadBackAreRefused) {
    const std::string before = "[speech]\nclient_secret = old\n";
    for (const char* value : {"line\nbreak", "cr\rhere", " padded", "padded\t", "; comment",
                              "#hash", "a ;b", "a\t#b"}) {
        config_.write(before);
        const ConfigUpdate update =
            update_config_file(config_.path(), {{"speech", "client_secret", value}});
        EXPECT_FALSE(update.ok) << value;
        EXPECT_EQ(update.error.find(value), std::string::npos) << update.error;
        EXPECT_EQ(config_.content(), before) << value;
        EXPECT_EQ(config_.mode(), 0644u);
    }
    EXPECT_FALSE(update_config_file(config_.path(), {{"speech", "a=b", "v"}}).ok);
    EXPECT_FALSE(update_config_file(config_.path(), {{"", "key", "v"}}).ok);
}

TEST_F(ConfigUpdateTest, AnUnreadableFileIsLeftAlone) {
    fs::create_directories(config_.path());  // a folder where the file should be
    const ConfigUpdate update = update_config_file(config_.path(), {{"speech", "client_id", "x"}});
    EXPECT_FALSE(update.ok);
    EXPECT_TRUE(fs::is_directory(config_.path()));
}

}  // namespace
}  // namespace lanhe
