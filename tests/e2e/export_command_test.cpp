// `lanhe-monitor --export FROM TO FILE`, the real executable with no display at all: the
// receipts written as CSV, a clear message and a non-zero exit for a bad date or file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ledger/business_day.h"
#include "ledger/ledger.h"
#include "platform/clock.h"
#include "support/bare_program.h"
#include "support/file_text.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using testing::CommandRun;
using testing::read_file;

// Runs the export command as a separate process and checks its exit code, its two output streams
// and the files it leaves. The constructor writes a config and records two receipts through a
// Ledger that is closed again when the constructor ends, so no test shares an open ledger with the
// program. The day asked for comes from that ledger's own idea of today, which keeps the range in
// step with the receipts just recorded. Relative file names land in the fixture's folder, where
// the tests look for them.
class ExportCommandTest : public ::testing::Test {
protected:
    ExportCommandTest() {
        fs::create_directories(folder);
        std::ofstream(folder / "config.ini") << "[ledger]\npath = " << ledger_path.string() << "\n";
        Ledger ledger({ledger_path.string(), {}, {}}, clock, zone);
        today = day_text(ledger.today());
        for (const auto& [amount, remark, code] :
             {std::tuple{"12.50", "谢谢, \"老板\"", "1766300001"},
              std::tuple{"0.01", "小明", "4200000123"}}) {
            LedgerReceipt r;
            r.amount = amount;
            // The ledger is given GBK bytes while the tests look for UTF-8 in the CSV, so the
            // export has to convert the remark.
            r.remark = gbk(remark);
            r.match_code = code;
            r.key = code;
            r.arrived = clock.system_now();
            ledger.record(r);
        }
    }

    // The program with nothing of the test's environment: no display, no platform setting.
    CommandRun run(std::vector<std::string> arguments) {
        // Put in front, so a test lists just what follows the option: FROM, TO and FILE.
        arguments.insert(arguments.begin(), "--export");
        return testing::run_bare_program(folder, arguments);
    }

    // Declared before ledger_path, which is built from it; members are initialised in this order.
    fs::path folder = fs::current_path() / "export";
    fs::path ledger_path = folder / "data" / "receipts.sqlite3";
    SystemClock clock;
    const SystemZone zone;
    std::string today;
};

TEST_F(ExportCommandTest, WritesTheReceiptsOfTheDaysToAFileOrToStandardOutput) {
    const CommandRun to_file = run({today, today, "day.csv"});
    EXPECT_EQ(to_file.exit_code, 0) << to_file.errors;
    const std::string csv = read_file(folder / "day.csv");
    // rfind from position 0 matches at the very start only: the UTF-8 byte order mark, then the
    // header. The text stops at "UTC" because the offset after it depends on the machine.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF类别,日期,编号,时间,到账时间（本机时区 UTC", 0), 0u) << csv;
    EXPECT_NE(csv.find("）,金额,留言,对码,账户\r\n"), std::string::npos) << csv;
    // A field with commas or quotes is quoted and its quotes doubled. The code is written as the
    // formula ="1766300001", which a spreadsheet keeps as text, and that is quoted in turn.
    EXPECT_NE(csv.find(",12.50,\"谢谢, \"\"老板\"\"\",\"=\"\"1766300001\"\"\","), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",0.01,小明,\"=\"\"4200000123\"\"\","), std::string::npos);
    EXPECT_NE(to_file.errors.find("2 receipts written to day.csv"), std::string::npos);

    const CommandRun to_output = run({today, today, "-"});
    EXPECT_EQ(to_output.exit_code, 0);
    EXPECT_EQ(to_output.out, csv);
}

TEST_F(ExportCommandTest, ABadDateOrAnUnwritableFileIsToldAndFails) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // In order: a well-formed day that does not exist, wrong separators, a missing FILE, a folder
    // as FILE, and a file in a folder that does not exist.
    const Case cases[] = {
        {{"2026-02-30", today, "x.csv"}, "FROM"},
        {{today, "2026/12/31", "x.csv"}, "TO"},
        {{today, today}, "usage"},
        {{today, today, (folder / "data").string()}, "data"},
        {{today, today, (folder / "missing" / "x.csv").string()}, "x.csv"},
    };
    for (const Case& c : cases) {
        const CommandRun result = run(c.arguments);
        EXPECT_NE(result.exit_code, 0) << c.message;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_TRUE(result.out.empty());
    }
    EXPECT_FALSE(fs::exists(folder / "x.csv"));
}

TEST_F(ExportCommandTest, AFifoOrADeviceIsRefusedWithoutWaitingForAReader) {
    const fs::path fifo = folder / "pipe";
    // Opening a FIFO for writing normally blocks until someone reads it, and nobody does here, so
    // a plain open would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo.string(), std::string("/dev/null")}) {
        const CommandRun result = run({today, today, file});
        EXPECT_EQ(result.exit_code, 1) << file;
        EXPECT_NE(result.errors.find("cannot write \"" + file + "\""), std::string::npos)
            << result.errors;
        EXPECT_NE(result.errors.find("only a regular file is written"), std::string::npos)
            << result.errors;
    }
}

TEST_F(ExportCommandTest, WithoutALedgerItSaysThereAreNoReceiptsAndMakesNone) {
    // The whole data folder goes, so the checks below also show that the export does not make it
    // again.
    fs::remove_all(ledger_path.parent_path());
    const CommandRun result = run({today, today, "day.csv"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.errors.find("没有收款记录"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(ledger_path.parent_path()));
    EXPECT_FALSE(fs::exists(folder / "day.csv"));
}

TEST_F(ExportCommandTest, TheLedgerIsOnlyRead) {
    ASSERT_EQ(::chmod(ledger_path.c_str(), 0400), 0);
    const auto before = fs::last_write_time(ledger_path);
    const CommandRun result = run({today, today, "-"});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_NE(result.out.find(",12.50,"), std::string::npos);
    // Root can write despite mode 0400, so the unchanged write time is checked as well.
    EXPECT_EQ(fs::last_write_time(ledger_path), before);
}

TEST_F(ExportCommandTest, AFullWidthDateOrBytesThatAreNoUtf8GiveAClearMessageInUtf8) {
    const CommandRun full_width = run({"２０２６-１２-０１", today, "x.csv"});
    // Exit code 2 marks arguments that cannot be understood; a file that cannot be written gives
    // 1.
    EXPECT_EQ(full_width.exit_code, 2);
    EXPECT_NE(
        full_width.errors.find("FROM: \"２０２６-１２-０１\" is not a date written YYYY-MM-DD "
                               "(digits and \"-\" as 0-9 and -, not full-width)"),
        std::string::npos)
        << full_width.errors;
    // The literal is split because a hex escape takes in every hex digit after it: unsplit,
    // \xC02026 would be one escape. The message spells the raw bytes out as \xFF\xC0, which keeps
    // it valid UTF-8.
    const CommandRun bytes = run({today,
                                  "\xFF\xC0"
                                  "2026",
                                  "x.csv"});
    EXPECT_EQ(bytes.exit_code, 2);
    EXPECT_NE(bytes.errors.find("TO: \"\\xFF\\xC02026\" is not a date"), std::string::npos)
        << bytes.errors;
}

}  // namespace
}  // namespace lanhe
