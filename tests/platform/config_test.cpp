/*
 * Checks how load_config turns the text of an INI file into a Config and what it writes to the
 * error stream. The tests write a text into a folder of their own, load it, then compare the
 * fields and the collected messages. The rule behind them is that a bad line costs only itself: it
 * is reported with its line number and the default stands, while good lines still count. The
 * messages of one test gather in a shared stream, so a test that loads several texts must empty it
 * between loads if it wants them apart.
 */
#include "platform/config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "support/environment_setting.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder, a path for its config.ini and a stream for the messages. The
// file itself is not made here, so a test that never writes one sees a missing file.
class ConfigFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time out of
        // each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("lanhe-config-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        path_ = (folder_ / "config.ini").string();
    }
    // Removes the whole tree, since a test may have put more than config.ini here, such as a
    // certificate or a folder in the file's place.
    void TearDown() override { fs::remove_all(folder_); }

    Config load(const std::string& content) {
        // The stream is a temporary: it replaces the earlier content and is closed at the end of
        // this statement, so load_config sees the full text.
        std::ofstream(path_, std::ios::binary) << content;
        return load_config(path_, errors_);
    }
    // Splits a copy of the collected text, so asking for the lines consumes nothing from errors_
    // and can be repeated.
    std::vector<std::string> error_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(errors_.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path folder_;
    std::string path_;
    // Grows with every load in the test; only an explicit str("") empties it.
    std::ostringstream errors_;
};

// Compares with literal values instead of a second Config, so a changed default fails here until
// the expected value is changed too. The online wait is not among them and needs its own check.
void expect_defaults(const Config& config) {
    const Config defaults;
    EXPECT_EQ(config.network.lost_after_s, 120);
    EXPECT_EQ(config.hosts.web, "wx.qq.com");
    EXPECT_EQ(config.hosts.web_secondary, "wx2.qq.com");
    EXPECT_EQ(config.hosts.login, "login.wx.qq.com");
    EXPECT_EQ(config.hosts.qr, "login.weixin.qq.com");
    EXPECT_EQ(config.hosts.push, "webpush.wx.qq.com");
    EXPECT_EQ(config.hosts.push_secondary, "webpush.wx2.qq.com");
    EXPECT_EQ(config.hosts.speech_token, "openapi.baidu.com");
    EXPECT_EQ(config.hosts.speech_synthesis, "tsn.baidu.com");
    EXPECT_EQ(config.hosts.speech_free, "tts.baidu.com");
    EXPECT_EQ(config.hosts.speech_translator, "api.microsofttranslator.com");
    EXPECT_EQ(config.speech.client_id, "");
    EXPECT_EQ(config.speech.client_secret, "");
    EXPECT_EQ(config.speech.translator_appid, "");
    EXPECT_TRUE(config.speech.offline_voice);
    EXPECT_EQ(config.network.ca_file, "");
    // The default ledger path depends on the environment, so it is asked for rather than written
    // out.
    EXPECT_EQ(config.ledger.path, default_ledger_path());
    EXPECT_EQ(config.ledger.day_starts, std::chrono::minutes(0));
    EXPECT_EQ(config.alerts.remind_minutes, 3);
    EXPECT_EQ(config.audio.volume, 100);
    EXPECT_EQ(config.audio.device, "");
    EXPECT_FALSE(config.window.start_minimised);
}

// SetUp makes only the folder, so path_ names nothing here; absence is no error, unlike a path
// that exists and cannot be read.
TEST_F(ConfigFile, AMissingFileGivesTheDefaultsQuietly) {
    expect_defaults(load_config(path_, errors_));
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(ConfigFile, AnEmptyFileGivesTheDefaultsQuietly) {
    expect_defaults(load(""));
    // A byte order mark, CRLF and LF line ends, both comment signs, a blank line and a section
    // without keys must all pass unreported.
    expect_defaults(load("\xEF\xBB\xBF; only a comment\r\n\r\n# another\n[hosts]\n"));
    // Both loads wrote to the same stream, so this one check covers the two of them.
    EXPECT_EQ(errors_.str(), "");
}

// Gives each key listed a value other than its default, so one that is not read shows up. The text
// also mixes CRLF with LF, "=" with and without blanks, and upper with lower case in "[Speech]"
// and "CA_FILE".
TEST_F(ConfigFile, EveryKeySet) {
    const std::string ca = (folder_ / "ca.pem").string();
    // The file must exist, because a ca_file that cannot be read is reported and dropped. Its
    // content is no real certificate, so loading the settings does not depend on one.
    std::ofstream(ca) << "pem";
    const Config config = load(
        "\xEF\xBB\xBF[hosts]\r\n"
        "web = 127.0.0.1:9443\r\n"
        "web_secondary=localhost:9444\n"
        "login = login.example\n"
        "qr = qr.example\n"
        "push = push.example\n"
        "push_secondary = push2.example\n"
        "speech_token = token.example\n"
        "speech_synthesis = tts.example:8080\n"
        "speech_free = free.example\n"
        "speech_translator = [::1]:9000\n"
        "[Speech]\n"
        "client_id = abc123\n"
        "client_secret = 澜禾 secret\n"
        "translator_appid = 0123ABCD\n"
        "offline_voice = false\n"
        "[network]\n"
        "CA_FILE = " +
        ca +
        "\n"
        "lost_after_s = 300\n"
        "[ledger]\n"
        "path = /srv/澜禾/receipts.sqlite3\n"
        "day_starts = 04:30\n"
        "[alerts]\n"
        "remind_minutes = 0\n"
        "[audio]\n"
        "volume = 35\n"
        "device = 内置音频 模拟立体声\n"
        "[window]\n"
        "start_minimised = yes\n");
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(config.audio.volume, 35);
    // The device name stays in the file's UTF-8, and so does the ledger path below; the client
    // secret is converted to GBK.
    EXPECT_EQ(config.audio.device, "内置音频 模拟立体声");
    // "yes" is taken as true here, as "no" is taken as false in the test of trailing comments.
    EXPECT_TRUE(config.window.start_minimised);
    EXPECT_EQ(config.alerts.remind_minutes, 0);
    EXPECT_EQ(config.hosts.web, "127.0.0.1:9443");
    EXPECT_EQ(config.hosts.web_secondary, "localhost:9444");
    EXPECT_EQ(config.hosts.login, "login.example");
    EXPECT_EQ(config.hosts.qr, "qr.example");
    EXPECT_EQ(config.hosts.push, "push.example");
    EXPECT_EQ(config.hosts.push_secondary, "push2.example");
    EXPECT_EQ(config.hosts.speech_token, "token.example");
    EXPECT_EQ(config.hosts.speech_synthesis, "tts.example:8080");
    EXPECT_EQ(config.hosts.speech_free, "free.example");
    EXPECT_EQ(config.hosts.speech_translator, "[::1]:9000");
    EXPECT_EQ(config.speech.client_id, "abc123");
    EXPECT_EQ(config.speech.client_secret, utf8_to_gbk(std::string("澜禾 secret")));
    EXPECT_EQ(config.speech.translator_appid, "0123ABCD");
    EXPECT_FALSE(config.speech.offline_voice);
    EXPECT_EQ(config.network.ca_file, ca);
    EXPECT_EQ(config.ledger.path, "/srv/澜禾/receipts.sqlite3");
    // 04:30 is held as the time since midnight, 270 minutes.
    EXPECT_EQ(config.ledger.day_starts, std::chrono::hours(4) + std::chrono::minutes(30));
    EXPECT_EQ(config.network.lost_after_s, 300);
}

// Loads one faulty text per row and expects exactly one message with the right line number, and
// defaults throughout. The rows sit at the edges of the rules: 101 for a volume up to 100, 86401
// for seconds up to 86400, 24:00 and 04:60 for a time of day.
TEST_F(ConfigFile, ProblemsAreNamedByLineAndTheDefaultsStand) {
    struct Case {
        const char* content;
        const char* message;  // expected after "<path>:<line>: "
        int line;
    };
    for (const Case& c : {
             Case{"[hosts]\nweb\n", "not a \"key = value\" line or a [section]", 2},
             Case{"[hosts]\n= value\n", "not a \"key = value\" line or a [section]", 2},
             Case{"web = a.example\n", "key \"web\" outside a [section]", 1},
             Case{"[hosts]\nwebb = a.example\n", "unknown key \"webb\" in [hosts]", 2},
             Case{"[hosts\nweb = a.example\n", "a [section] line without its closing \"]\"", 1},
             Case{"[other]\nweb = a.example\n", "unknown section [other]", 1},
             Case{"[hosts]\nweb = a.example/path\n",
                  "[hosts] web: \"a.example/path\" is not a host or host:port", 2},
             Case{"[hosts]\nweb = a.example:99999\n",
                  "[hosts] web: \"a.example:99999\" is not a host or host:port", 2},
             Case{"[hosts]\nweb =\n", "[hosts] web: \"\" is not a host or host:port", 2},
             Case{"[speech]\noffline_voice = maybe\n",
                  "[speech] offline_voice: expected true or false", 2},
             Case{"[network]\nca_file = /no/such/ca.pem\n",
                  "[network] ca_file: cannot read \"/no/such/ca.pem\"", 2},
             Case{"[ledger]\nday_starts = 24:00\n",
                  "[ledger] day_starts: \"24:00\" is not a time written HH:MM", 2},
             Case{"[ledger]\nday_starts = 4:30\n",
                  "[ledger] day_starts: \"4:30\" is not a time written HH:MM", 2},
             Case{"[ledger]\nday_starts = 04:60\n",
                  "[ledger] day_starts: \"04:60\" is not a time written HH:MM", 2},
             Case{"[ledger]\nday_starts = 04-30\n",
                  "[ledger] day_starts: \"04-30\" is not a time written HH:MM", 2},
             Case{"[audio]\nvolume = 101\n", "[audio] volume: expected a number from 0 to 100", 2},
             Case{"[audio]\ndevice = a\tb\n", "[audio] device: not a device name", 2},
             Case{"[network]\nlost_after_s = 0\n",
                  "[network] lost_after_s: expected a number of seconds from 1 to 86400", 2},
             Case{"[network]\nlost_after_s = 86401\n",
                  "[network] lost_after_s: expected a number of seconds from 1 to 86400", 2},
             Case{"[alerts]\nremind_minutes = 1441\n",
                  "[alerts] remind_minutes: expected a number of minutes from 0 to 1440", 2},
             Case{"[speech]\noffline_voice = true;no blank before the comment\n",
                  "[speech] offline_voice: expected true or false", 2},
             Case{"[hosts] ; the web hosts\nqr = q.example/x ; bad\n",
                  "[hosts] qr: \"q.example/x\" is not a host or host:port", 2},
             Case{"[network]\nlost_after_s = 2m\n",
                  "[network] lost_after_s: expected a number of seconds from 1 to 86400", 2},
         }) {
        // Drops the message of the row before, which would otherwise count as a second line.
        errors_.str("");
        expect_defaults(load(c.content));
        EXPECT_EQ(error_lines(),
                  std::vector<std::string>{path_ + ":" + std::to_string(c.line) + ": " + c.message})
            << c.content;
    }
}

// The sample of README.md, copied as it stands, gives every value it shows and no complaint.
TEST_F(ConfigFile, TheReadmeSampleLoadsVerbatim) {
    // LANHE_SOURCE_DIR has to be defined by the build, so that the README is found from whatever
    // folder the test runs in.
    std::ifstream readme(std::string(LANHE_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme);
    const std::string text{std::istreambuf_iterator<char>(readme), {}};
    const auto heading = text.find("## Configuration");
    // Only a fence with nothing after its backticks matches. A missing heading needs no check of
    // its own: a search that starts at npos finds nothing, and the assertion below fails.
    const auto open = text.find("```\n", heading);
    ASSERT_NE(open, std::string::npos);
    const auto close = text.find("```", open + 4);
    ASSERT_NE(close, std::string::npos);
    // The opening fence and its line end are 4 characters, so the sample starts at open + 4 and
    // runs up to the closing fence.
    const std::string sample = text.substr(open + 4, close - open - 4);
    // Guards against having cut out some other code block, which might load without a complaint or
    // fail in a confusing way.
    ASSERT_NE(sample.find("[hosts]"), std::string::npos);

    const Config config = load(sample);
    EXPECT_EQ(errors_.str(), "");
    // Checked by itself because expect_defaults does not look at this field.
    EXPECT_EQ(config.speech.online_wait_ms, 2500);
    EXPECT_EQ(config.network.lost_after_s, 120);
    expect_defaults(config);  // the sample shows every default

    // Each value the sample shows, changed in place, comments and all, is read.
    auto changed = [&](const std::string& from, const std::string& to) {
        // Works on a copy, so each change is tried alone against the untouched sample.
        std::string copy = sample;
        // Takes the first match in the sample, so `from` must not occur earlier inside another
        // line. What follows it, such as a comment, stays in place.
        const auto at = copy.find(from);
        // An ASSERT would return without a value, which a lambda that returns a Config cannot do;
        // hence EXPECT and the guard on the next line.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) copy.replace(at, from.size(), to);
        errors_.str("");
        const Config read = load(copy);
        EXPECT_EQ(errors_.str(), "") << to;
        return read;
    };
    EXPECT_EQ(changed("web = wx.qq.com", "web = web.example").hosts.web, "web.example");
    // The "#" follows a letter, not a blank, so it belongs to the value; the same holds for the
    // ";" in the secret below.
    EXPECT_EQ(changed("client_id = ", "client_id = id#1").speech.client_id, "id#1");
    EXPECT_EQ(changed("client_secret = ", "client_secret = se;cret").speech.client_secret,
              "se;cret");
    EXPECT_EQ(changed("translator_appid = ", "translator_appid = app").speech.translator_appid,
              "app");
    EXPECT_FALSE(changed("offline_voice = true", "offline_voice = false").speech.offline_voice);
    EXPECT_EQ(changed("online_wait_ms = 2500", "online_wait_ms = 900").speech.online_wait_ms, 900);
    EXPECT_EQ(changed("lost_after_s = 120", "lost_after_s = 30").network.lost_after_s, 30);
    EXPECT_EQ(changed("path = ", "path = /srv/l.sqlite3").ledger.path, "/srv/l.sqlite3");
    EXPECT_EQ(changed("day_starts = 00:00", "day_starts = 04:00").ledger.day_starts,
              std::chrono::hours(4));
    EXPECT_EQ(changed("remind_minutes = 3", "remind_minutes = 10").alerts.remind_minutes, 10);
    EXPECT_EQ(changed("volume = 100", "volume = 0").audio.volume, 0);
    EXPECT_EQ(changed("device = ", "device = USB Audio").audio.device, "USB Audio");
    EXPECT_TRUE(
        changed("start_minimised = false", "start_minimised = true").window.start_minimised);
}

// A comment starts at ";" or "#" after a blank; written inside a value, they belong to it.
TEST_F(ConfigFile, TrailingCommentsAreNotPartOfTheValue) {
    const Config config = load(
        "[speech]  # the voice\n"
        "client_id = abc\t; tab before it\n"
        "client_secret = pass#word;x # the secret\n"
        "translator_appid = #only a comment\n"
        "offline_voice = no ; off\n"
        "\t; an indented comment line\n"
        "[ledger] ; where receipts go\n"
        "path =   ; empty: the default\n");
    // Two values here are empty, translator_appid and path, and neither is an error, whereas an
    // empty host is.
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(config.speech.client_id, "abc");
    // The "#" and ";" inside the word stay; the comment starts at the "#" that has a blank before
    // it.
    EXPECT_EQ(config.speech.client_secret, "pass#word;x");
    EXPECT_EQ(config.speech.translator_appid, "");
    EXPECT_FALSE(config.speech.offline_voice);
    // An empty path means the default location, not an empty file name.
    EXPECT_EQ(config.ledger.path, default_ledger_path());
}

// Puts the same secret in three places: under its right key, under a misspelt key and as a bad
// true or false value. The first is kept, the other two are reported, and neither message may
// quote the value, though messages about hosts do quote theirs.
TEST_F(ConfigFile, GoodLinesStandBesideBadOnesAndSecretsAreNeverPrinted) {
    const Config config = load(
        "[speech]\nclient_secret = TOPSECRETVALUE\nclient_secret_typo = TOPSECRETVALUE\n"
        "offline_voice = TOPSECRETVALUE\n");
    EXPECT_EQ(config.speech.client_secret, "TOPSECRETVALUE");
    EXPECT_EQ(error_lines().size(), 2u);
    EXPECT_EQ(errors_.str().find("TOPSECRETVALUE"), std::string::npos);
}

// The message has the path but no line number, since no line was read.
TEST_F(ConfigFile, AnUnreadableFileIsOneLine) {
    fs::create_directories(path_);  // a folder where the file should be
    expect_defaults(load_config(path_, errors_));
    EXPECT_EQ(error_lines(),
              std::vector<std::string>{path_ +
                                       ": cannot read the configuration file; the defaults stand"});
}

}  // namespace
}  // namespace lanhe
