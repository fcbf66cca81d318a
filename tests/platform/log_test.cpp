// The program's log: one line per event, kept to a few files of limited size.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "log_folder.h"
#include "platform/log.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using test::lines_of;

class LogTest : public test::LogFolder {};

TEST_F(LogTest, ALineHasTheLocalTimeItsCategoryAndTheTextInUtf8OnOneLine) {
    Log log;
    ASSERT_TRUE(log.open(path.string()));
    log.line("receipt", "listed: amount 12.50, remark \xCA\xD5\xBF\xEE\nforged line\r");
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[receipt\] listed: amount )"
                             R"(12\.50, remark 收款 forged line )")))
        << lines[0];
}

// A notice's text that would run a terminal's escape sequences when the log is shown: each
// control character is shown as U+FFFD, the tab and the text around them stay. A C1 control
// of the reply (CSI, U+009B) is no GBK character: the conversion has made it "?" already.
TEST_F(LogTest, ControlCharactersOfATextAreMarkedSoThatATerminalObeysNone) {
    Log log;
    ASSERT_TRUE(log.open(path.string()));
    const Text remark = "\x1b]0;pwned\x07\x1b[2J\t\x7f\xCA\xD5" + utf8_to_gbk(std::string("\xC2\x9B"
                                                                                          "31m"));
    log.line("receipt", "remark " + remark);
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 1u);
    const std::string mark = "\xEF\xBF\xBD";
    const std::string expected =
        "] remark " + mark + "]0;pwned" + mark + mark + "[2J\t" + mark + "收?31m";
    EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
}

TEST_F(LogTest, AReopenedLogAddsToWhatIsThere) {
    {
        Log log;
        ASSERT_TRUE(log.open(path.string()));
        log.line("start", "first");
    }
    Log log;
    ASSERT_TRUE(log.open(path.string()));
    log.line("start", "second");
    EXPECT_EQ(lines_of(path).size(), 2u);
}

TEST_F(LogTest, AFullFileMovesOnAndOnlyTheNewestFilesAreKept) {
    Log log;
    ASSERT_TRUE(log.open(path.string(), {.file_bytes = 1000, .files = 3}));
    for (int i = 0; i < 100; ++i)
        log.line("test", "line " + std::to_string(i) + " " + std::string(40, 'x'));
    EXPECT_FALSE(fs::exists(folder / "lanhe-monitor.log.3"));
    std::vector<std::string> all;
    for (const char* name : {"lanhe-monitor.log.2", "lanhe-monitor.log.1", "lanhe-monitor.log"}) {
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_LE(fs::file_size(folder / name), 1000u) << name;
        for (const std::string& line : lines_of(folder / name)) all.push_back(line);
    }
    // The kept lines are the newest, in order, none cut.
    ASSERT_GT(all.size(), 20u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_NE(all[i].find("line " + std::to_string(100 - all.size() + i) + " "),
                  std::string::npos)
            << all[i];
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    Log log;
    ASSERT_TRUE(log.open(path.string()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.line("thread", std::to_string(t) + ":" + std::string(100, 'a' + t));
        });
    for (auto& thread : threads) thread.join();
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 1600u);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(\[thread\] (\d):([a-h])\2{99}$)")))
            << line;
}

TEST_F(LogTest, ALogThatCannotBeOpenedWritesNowhereAndTheProgramGoesOn) {
    Log unopened;
    unopened.line("start", "nowhere");
    Log log;
    EXPECT_FALSE(log.open((folder / "missing" / "x.log").string()));
    log.line("start", "nowhere");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

}  // namespace
}  // namespace lanhe
