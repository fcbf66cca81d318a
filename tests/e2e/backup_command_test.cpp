// `lanhe-monitor --backup FILE`, the real executable with no display at all: a copy of the
// ledger while another connection writes it, a non-zero exit when the copy cannot be written,
// also under a file-size limit (the process is not killed by SIGXFSZ).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ledger/ledger.h"
#include "platform/clock.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

long long receipts_in(const fs::path& path) {
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM receipts", -1, &rows, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(rows) == SQLITE_ROW)
            count = sqlite3_column_int64(rows, 0);
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return count;
}

struct BackupRun {
    int exit_code = -1;  // -1: ended by a signal
    std::string errors;
};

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
    BackupRun run(const std::vector<std::string>& arguments, const std::string& limit = {}) {
        std::string command =
            "cd " + quoted(folder.string()) + " && " +
            (limit.empty() ? "" : "ulimit -f " + limit + " && ") +
            "env -i PATH=/usr/bin:/bin LANHE_CONFIG=" + quoted((folder / "config.ini").string()) +
            " " + quoted(LANHE_BINARY_DIR "/src/app/lanhe-monitor") + " --backup";
        for (const std::string& argument : arguments) command += " " + quoted(argument);
        command += " 2>errors.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(folder / "errors.txt")};
    }

    fs::path folder = fs::current_path() / "backup";
    fs::path ledger_path = folder / "data" / "receipts.sqlite3";
    SystemClock clock;
    const SystemZone zone;
    // Open all along, as the running monitor keeps it: the rows are in its journal.
    Ledger ledger{{ledger_path.string(), {}, {}}, clock, zone};
};

TEST_F(BackupCommandTest, CopiesTheLiveLedgerIntoAFileOfItsOwn) {
    const BackupRun copied = run({"copy.sqlite3"});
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
        const BackupRun result = run(c.arguments, c.limit);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.message << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
    EXPECT_FALSE(fs::exists(folder / "limited.sqlite3"));
    EXPECT_EQ(receipts_in(ledger_path), 200);
}

}  // namespace
}  // namespace lanhe
