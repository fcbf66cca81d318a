// `lanhe-monitor --backup FILE`, the real executable with no display at all: a copy of the
// ledger while another connection writes it, a non-zero exit when the copy cannot be written,
// also under a file-size limit (the process is not killed by SIGXFSZ).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ledger/ledger.h"
#include "platform/clock.h"
#include "support/bare_program.h"
#include "support/ledger_rows.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using testing::CommandRun;
using testing::receipts_in;

class BackupCommandTest : public ::testing::Test {
protected:
    BackupCommandTest() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "config.ini") << "[ledger]\npath = " << ledger_path.string() << "\n";
        for (int i = 1; i <= 200; ++i) {
            LedgerReceipt r;
            r.amount = "1.00";
            r.remark = std::string(200, 'x');
            r.match_code = r.key = "code" + std::to_string(i);
            r.arrived = clock.system_now();
            ledger.record(r);
        }
    }

    // The program with nothing of the test's environment; `limit`: the shell's ulimit -f first.
    CommandRun run(std::vector<std::string> arguments, const std::string& limit = {}) {
        arguments.insert(arguments.begin(), "--backup");
        return testing::run_bare_program(folder, arguments, limit);
    }

    fs::path folder = fs::current_path() / "backup";
    fs::path ledger_path = folder / "data" / "receipts.sqlite3";
    SystemClock clock;
    const SystemZone zone;
    // Open all along, as the running monitor keeps it: the rows are in its journal.
    Ledger ledger{{ledger_path.string(), {}, {}}, clock, zone};
};

TEST_F(BackupCommandTest, CopiesTheLiveLedgerIntoAFileOfItsOwn) {
    const CommandRun copied = run({"copy.sqlite3"});
    EXPECT_EQ(copied.exit_code, 0) << copied.errors;
    EXPECT_NE(copied.errors.find("200 receipts backed up"), std::string::npos) << copied.errors;
    EXPECT_EQ(receipts_in(folder / "copy.sqlite3"), 200);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "copy.sqlite3").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(BackupCommandTest, AFileThatCannotBeWrittenIsToldAndFails) {
    struct Case {
        std::vector<std::string> arguments;
        std::string limit;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {{}, "", 2, "usage"},
        {{"a", "b"}, "", 2, "usage"},
        {{(folder / "missing" / "copy.sqlite3").string()}, "", 1, "copy.sqlite3"},
        {{ledger_path.string()}, "", 1, "the ledger itself"},
        // 16 blocks of 512 bytes: far less than the ledger.
        {{"limited.sqlite3"}, "16", 1, "the copy failed"},
    };
    for (const Case& c : cases) {
        const CommandRun result = run(c.arguments, c.limit);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.message << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
    EXPECT_FALSE(fs::exists(folder / "limited.sqlite3"));
    EXPECT_EQ(receipts_in(ledger_path), 200);
}

}  // namespace
}  // namespace lanhe
