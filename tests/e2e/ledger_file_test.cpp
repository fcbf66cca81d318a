// The real program's ledger file: made owner-only, and at a clean end (SIGTERM) its journal
// moved into the file itself, so that a copy of the file alone holds every receipt.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "support/file_text.h"
#include "support/ledger_rows.h"
#include "support/program_process.h"
#include "support/sandbox_process.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Signs the program in, pushes three receipts, checks file modes while it runs, then ends it and
// counts the receipts in a copy of the ledger. Counting log entries tells the test when all three
// are listed. The order matters: the modes are read before the signal, while the journal files are
// in use, and the copy is made after the exit, when the journal has been emptied.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(LedgerFileOfTheProgram, IsTheOwnersAloneAndAfterACleanEndTheFileAloneHoldsEveryReceipt) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(test::wait_until([&] { return !control.latest_uuid().empty(); }));
    ASSERT_TRUE(control.confirm("web"));
    ASSERT_TRUE(control.wait_for_request("/synccheck", 10s));
    const fs::path log = program.folder() / "lanhe-monitor.log";
    for (const char* amount : {"1.10", "2.20", "3.30"})
        ASSERT_FALSE(control.push_receipt(1, amount, "end").empty());
    ASSERT_TRUE(test::wait_until([&] { return count_of(read_file(log), "[receipt] listed") == 3; }))
        << read_file(log);

    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "lanhe-monitor";
    const fs::path ledger = folder / "receipts.sqlite3";
    EXPECT_EQ(mode_of(folder), 0700u);
    // The empty suffix is the ledger itself; SQLite keeps -wal and -shm beside it in write-ahead
    // mode, and the journal holds receipts too.
    for (const char* companion : {"", "-wal", "-shm", ".lock"})
        EXPECT_EQ(mode_of(ledger.string() + companion), 0600u) << companion;

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait_for_exit(15s), 0);
    std::error_code none;
    // SQLite normally deletes the -wal file at the last close; a missing one and an empty one both
    // pass.
    EXPECT_EQ(fs::exists(ledger.string() + "-wal") ? fs::file_size(ledger.string() + "-wal") : 0u,
              0u);
    const fs::path copy = program.folder() / "copy.sqlite3";
    // Only the main file is copied, so a receipt still in the journal would be missing and the
    // count would fall below 3.
    fs::copy_file(ledger, copy, none);
    EXPECT_EQ(receipts_in(copy), 3);
    const std::string logged = read_file(log);
    EXPECT_NE(logged.find("keeps the receipts"), std::string::npos) << logged;
    EXPECT_NE(logged.find("closed, its journal emptied"), std::string::npos) << logged;
}

}  // namespace
}  // namespace lanhe::testing
