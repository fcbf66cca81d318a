#pragma once
// What a ledger file holds, read as another program would read it: a connection of its own,
// read-only, so that it sees only what reached the file (and its journal).
#include <sqlite3.h>

#include <filesystem>

namespace lanhe::testing {

// The receipts in the ledger file at `path`; -1 when it cannot be read as a ledger.
inline long long receipts_in(const std::filesystem::path& path) {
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

}  // namespace lanhe::testing
