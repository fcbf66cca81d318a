// Where the ledger lies by default on Linux: in the XDG data folder.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/config.h"

namespace lanhe {
namespace {

// Sets HOME and XDG_DATA_HOME in turn and checks which folder default_ledger_path builds on.
TEST(LedgerPath, UnderTheDataHomeOrTheHomeFolder) {
    const char* home = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved_home = home ? home : "";
    ::setenv("HOME", "/home/shop", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(default_ledger_path(), "/data/lanhe-monitor/receipts.sqlite3");
    // An empty or relative XDG_DATA_HOME counts as unset, so the path falls back to .local/share
    // under HOME.
    for (const char* ignored : {"", "relative/data"}) {
        ::setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(default_ledger_path(), "/home/shop/.local/share/lanhe-monitor/receipts.sqlite3")
            << ignored;
    }
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(default_ledger_path(), "/home/shop/.local/share/lanhe-monitor/receipts.sqlite3");
    ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace lanhe
