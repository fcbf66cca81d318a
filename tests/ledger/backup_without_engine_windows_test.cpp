// `lanhe-monitor --backup FILE` on a Windows without winsqlite3.dll (before Windows 10, and
// under wine): a non-zero exit with the reason, and no partial copy left behind.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ledger/backup_command.h"
#include "ledger/sqlite_api.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

TEST(BackupWithoutEngine, SaysWhyAndLeavesNoFileBehind) {
    if (load_sqlite_api().api) GTEST_SKIP() << "this system has winsqlite3.dll";
    const fs::path folder = fs::temp_directory_path() / "lanhe-backup-without-engine";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string ledger = (folder / "receipts.sqlite3").string();
    std::ofstream(ledger).put('x');

    std::ostringstream errors;
    EXPECT_EQ(run_backup(ledger, (folder / "copy.sqlite3").string(), errors), 1);
    EXPECT_EQ(errors.str(), "lanhe-monitor: " + ledger +
                                ": cannot open the ledger: " + load_sqlite_api().problem + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace lanhe
