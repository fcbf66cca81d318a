// The whole program with its receipt ledger in a real SQLite file: what was listed before a
// kill or a restart is shown again under its number and never announced twice, and a ledger
// that cannot take receipts leaves them listed and announced with a warning in the window.
#include <gtest/gtest.h>

#include <signal.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/history_window.h"
#include "app/main_window.h"
#include "program/program.h"
#include "app/tray.h"
#include "e2e/program_under_test.h"
#include "ledger/ledger.h"
#include "platform/config.h"
#include "support/delay_proxy.h"
#include "support/file_text.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::string spoken_receipt(const std::string& words) {
    return "微信收款到账" + words + "元，欢迎再次光临！";
}

// A first-layout receipt whose match code is its time stamp: sent again, it is the same one.
json stamped(const std::string& amount, const std::string& remark, long stamp) {
    return {{"kind", "receipt"}, {"layout", 1},        {"amount", amount},
            {"remark", remark},  {"timestamp", stamp}, {"summary", "汇总" + amount}};
}

json ordered(const std::string& amount, const std::string& remark, const std::string& order) {
    return {{"kind", "receipt"}, {"layout", 2},       {"amount", amount},
            {"remark", remark},  {"order_no", order}, {"summary", "合计" + amount}};
}

class LedgerProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.ready()); }
    void TearDown() override { EXPECT_EQ(control().violation_count(), 0); }

    std::unique_ptr<InProcessProgram> start(const std::string& ledger_path = {}) {
        auto program = std::make_unique<InProcessProgram>(sandbox, ledger_path);
        EXPECT_TRUE(program->sign_in());
        return program;
    }

    bool deliver(const std::vector<json>& messages) {
        return testing::deliver(control(), messages);
    }
    std::vector<std::string> receipts_spoken(long since = 0) {
        return testing::receipts_spoken(control(), since);
    }

    SandboxControl& control() { return sandbox.control(); }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
};

TEST_F(LedgerProgramTest, AReceiptListedBeforeAKillIsShownAtTheNextStartAndNotAnnouncedAgain) {
    {
        ProgramProcess killed(sandbox);
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(pump_until([&] { return !control().latest_uuid().empty(); }));
        ASSERT_TRUE(control().confirm("web"));
        ASSERT_TRUE(control().wait_for_request("/synccheck", 10s));
        ASSERT_FALSE(control().push(stamped("12.50", "杀前", 1766300001)).empty());
        // Announced, so taken by the ledger: the commit comes first.
        ASSERT_TRUE(pump_until([&] { return !receipts_spoken().empty(); }));
        ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
        ASSERT_EQ(killed.wait_for_exit(5s), -1);  // killed, not exited
    }
    const long before_start = last_seq(control());
    auto program = start();
    ASSERT_EQ(program->row_count(), 1);
    EXPECT_EQ(program->row(0)[0], "1");
    EXPECT_EQ(program->row(0)[1], "12.50");
    EXPECT_EQ(program->row(0)[3], "杀前");
    EXPECT_EQ(program->ledger_summary(), "本机记录：今日1笔，共计￥12.50");

    // The service sends it again after the fresh login: nothing is added or said.
    ASSERT_TRUE(deliver({stamped("12.50", "杀前", 1766300001)}));
    EXPECT_EQ(program->row_count(), 1);
    EXPECT_TRUE(receipts_spoken(before_start).empty());
    ASSERT_TRUE(deliver({stamped("1.00", "新的", 1766300002)}));
    ASSERT_EQ(program->row_count(), 2);
    EXPECT_EQ(program->row(1)[0], "2");
    EXPECT_EQ(program->ledger_summary(), "本机记录：今日2笔，共计￥13.50");
    EXPECT_EQ(receipts_spoken(before_start), std::vector<std::string>{spoken_receipt("一")});
    EXPECT_TRUE(program->ledger_warning().isEmpty());
}

// A config of the sandbox's whose synthesis host is reached through `proxy`.
fs::path config_through(SandboxProcess& sandbox, const DelayProxy& proxy) {
    std::string text = read_file(sandbox.config_path());
    const std::string synthesis = sandbox.host("speech_synthesis");
    text.replace(text.find(synthesis), synthesis.size(), proxy.address());
    const fs::path path = fs::current_path() / "slow-speech.ini";
    std::ofstream(path) << text;
    return path;
}

// Eight receipts in one reply, two payers a second.
std::vector<json> reply_of_eight() {
    std::vector<json> reply;
    for (int i = 0; i < 8; ++i)
        reply.push_back(stamped(std::to_string(i + 1) + ".00", "第" + std::to_string(i + 1),
                                1766300101 + i / 2));
    return reply;
}

class EndMidReplyTest : public LedgerProgramTest {
protected:
    // The real program, the speech service answering after seconds, gets a reply of eight;
    // `pause` after the reply, the process gets `signal`.
    void end_after_reply(int signal, std::chrono::milliseconds pause) {
        const std::string synthesis = sandbox.host("speech_synthesis");
        DelayProxy slow("127.0.0.1", std::stoi(synthesis.substr(synthesis.find(':') + 1)), 8s);
        ASSERT_TRUE(slow.ready());
        ProgramProcess ended(sandbox, {"LANHE_CONFIG=" + config_through(sandbox, slow).string()});
        ASSERT_TRUE(ended.started());
        ASSERT_TRUE(pump_until([&] { return !control().latest_uuid().empty(); }));
        ASSERT_TRUE(control().confirm("web"));
        ASSERT_TRUE(control().wait_for_request("/synccheck", 10s));
        const long before = last_seq(control());
        ASSERT_FALSE(control().push({{"messages", reply_of_eight()}}).empty());
        ASSERT_TRUE(pump_until([&] {
            for (const LoggedRequest& request : control().requests(before))
                if (request.path.ends_with("/webwxsync") && request.replied_ms > 0) return true;
            return false;
        }));
        pump_for(pause);
        ASSERT_EQ(::kill(ended.pid(), signal), 0);
        ended_code = ended.wait_for_exit(10s);
    }

    // At the next start all eight are listed, once each, and the same notices sent again
    // add nothing.
    void expect_all_eight_kept() {
        auto program = start();
        ASSERT_EQ(program->row_count(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(program->row(i)[0], QString::number(i + 1));
            EXPECT_EQ(program->row(i)[1], QString::number(i + 1) + ".00");
        }
        EXPECT_EQ(program->ledger_summary(), "本机记录：今日8笔，共计￥36.00");
        ASSERT_TRUE(deliver(reply_of_eight()));
        EXPECT_EQ(program->row_count(), 8);
    }

    int ended_code = -2;
};

TEST_F(EndMidReplyTest, AKillOneSecondIntoAReplyOfEightWithTheSpeechSlowKeepsAllEight) {
    end_after_reply(SIGKILL, 1s);
    EXPECT_EQ(ended_code, -1);  // killed, not exited
    expect_all_eight_kept();
}

// The quit sequence (SIGTERM, as 关闭) right after the reply: the reply in hand is kept before
// the process ends.
TEST_F(EndMidReplyTest, SigtermAtOnceAfterAReplyOfEightKeepsAllEight) {
    end_after_reply(SIGTERM, 0ms);
    EXPECT_EQ(ended_code, 0);
    expect_all_eight_kept();
}

TEST_F(LedgerProgramTest, ALostSessionsRestartShowsTheEarlierRowsAndNumbersOn) {
    {
        auto first = start();
        ASSERT_TRUE(deliver({stamped("2.00", "一", 1766300011), ordered("3.50", "二", "42001")}));
        ASSERT_EQ(first->row_count(), 2);
        const long since = last_seq(control());
        ASSERT_TRUE(control().disconnect());
        ASSERT_TRUE(pump_until([&] { return !announcements(control(), since).empty(); }));
    }
    const long before_restart = last_seq(control());
    auto restarted = start();
    ASSERT_EQ(restarted->row_count(), 2);
    EXPECT_EQ(restarted->row(0)[0], "1");
    EXPECT_EQ(restarted->row(1)[0], "2");
    EXPECT_EQ(restarted->row(1)[4], "42001");
    // Both sent again after the fresh login, with a new one between them.
    ASSERT_TRUE(deliver({ordered("3.50", "二", "42001"), stamped("4.00", "三", 1766300012),
                         stamped("2.00", "一", 1766300011)}));
    ASSERT_EQ(restarted->row_count(), 3);
    EXPECT_EQ(restarted->row(2)[0], "3");
    EXPECT_EQ(restarted->row(2)[1], "4.00");
    EXPECT_EQ(receipts_spoken(before_restart), std::vector<std::string>{spoken_receipt("四")});
    EXPECT_EQ(restarted->ledger_summary(), "本机记录：今日3笔，共计￥9.50");
}

TEST_F(LedgerProgramTest, TheTrayAndTheListSpeakAListedReceiptAgain) {
    auto program = start();
    ASSERT_TRUE(deliver({stamped("6.60", "重播", 1766300021), stamped("1.00", "后", 1766300022)}));
    // Both heard first: an announcement waits its turn behind those before it.
    ASSERT_TRUE(pump_until([&] { return receipts_spoken().size() == 2; }));
    const long since = last_seq(control());
    program->tray().replay_action().trigger();
    ASSERT_TRUE(pump_until([&] { return receipts_spoken(since).size() == 1; }));
    EXPECT_EQ(receipts_spoken(since), std::vector<std::string>{spoken_receipt("一")});

    program->window().list().selectRow(0);
    program->window().replay_action().trigger();
    ASSERT_TRUE(pump_until([&] { return receipts_spoken(since).size() == 2; }));
    EXPECT_EQ(receipts_spoken(since).back(), spoken_receipt("六点六"));
    EXPECT_EQ(program->row_count(), 2);  // speaking again adds nothing

    program->tray().history_action().trigger();
    EXPECT_TRUE(program->history().isVisible());
    EXPECT_EQ(program->history().receipts().rowCount(), 2);
}

// A ledger file the program cannot use, made before the program starts.
struct LedgerFault {
    const char* name;
    // Prepares the folder; returns the ledger path to configure.
    std::function<std::string(const fs::path& folder)> make;
    const char* warning_start;  // UTF-8
};

void PrintTo(const LedgerFault& fault, std::ostream* out) {
    *out << fault.name;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string GARBAGE = "this is no database, only words about receipts\n";

const LedgerFault FAULTS[] = {
    {"FolderIsAFile",
     [](const fs::path& folder) {
         write_file(folder / "shop", "a file where the folder should be");
         return (folder / "shop" / "receipts.sqlite3").string();
     },
     "收款记录无法保存："},
    {"GarbageFile",
     [](const fs::path& folder) {
         write_file(folder / "receipts.sqlite3", GARBAGE);
         return (folder / "receipts.sqlite3").string();
     },
     "记录文件已损坏，已移到 "},
    {"LockedFile", [](const fs::path& folder) { return (folder / "locked.sqlite3").string(); },
     "收款记录无法保存：记录文件被其他程序占用"},
};

class LedgerFaultTest : public LedgerProgramTest,
                        public ::testing::WithParamInterface<LedgerFault> {};

TEST_P(LedgerFaultTest, TheReceiptIsStillListedAndAnnouncedAndTheWindowSaysWhy) {
    const fs::path folder = fs::current_path() / "faults";
    fs::create_directories(folder);
    const std::string path = GetParam().make(folder);
    std::unique_ptr<SQLite::Database> holder;
    if (std::string(GetParam().name) == "LockedFile") {
        // Made by a program of ours, then held by another one for the whole test.
        LedgerOptions options;
        options.path = path;
        SystemClock clock;
        const SystemZone zone;
        { Ledger made(options, clock, zone); }
        holder = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE);
        holder->exec("BEGIN EXCLUSIVE");
    }
    auto program = start(path);
    ASSERT_TRUE(deliver({stamped("5.20", "坏账本", 1766300031)}));
    ASSERT_TRUE(pump_until([&] { return program->row_count() == 1; }));
    EXPECT_EQ(program->row(0)[0], "1");
    EXPECT_EQ(program->row(0)[1], "5.20");
    EXPECT_EQ(receipts_spoken(), std::vector<std::string>{spoken_receipt("五点二")});
    EXPECT_TRUE(program->ledger_warning().startsWith(QString::fromUtf8(GetParam().warning_start)))
        << program->ledger_warning().toStdString();
    EXPECT_EQ(program->ledger_summary(), "本机记录：今日1笔，共计￥5.20");
    if (std::string(GetParam().name) == "GarbageFile") {
        // The damaged file is kept, byte for byte, beside the new one.
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("receipts.sqlite3.corrupt-"))
                kept += read_file(entry.path()) == GARBAGE ? 1 : 0;
        EXPECT_EQ(kept, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerFaultTest, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanhe::testing
