// The engine where Windows has no winsqlite3.dll (before Windows 10, and under wine): every
// open fails with SQLITE_CANTOPEN and a message naming the missing DLL, and nothing crashes.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "ledger/sqlite_api.h"
#include "ledger/sqlite_engine.h"

namespace lanhe::sqlite {
namespace {

TEST(SqliteEngineMissing, EveryOpenNamesTheMissingEngine) {
    const LoadedSqliteApi loaded = load_sqlite_api();
    if (loaded.api) GTEST_SKIP() << "this system has winsqlite3.dll";
    EXPECT_NE(loaded.problem.find("winsqlite3.dll"), std::string::npos);
    for (const char* path : {"C:\\receipts.sqlite3", ":memory:"}) {
        for (const Access access :
             {Access::read_only, Access::read_write, Access::read_write_create}) {
            try {
                Database db(path, access);
                ADD_FAILURE() << path << " opened without an engine";
            } catch (const Error& error) {
                EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
                EXPECT_EQ(error.what(), loaded.problem);
            }
        }
    }
}

}  // namespace
}  // namespace lanhe::sqlite
