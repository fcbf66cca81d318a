#pragma once
// The ledger's SQLite file: made where it is missing, brought to the current schema, and a
// damaged one moved aside under a dated name, never overwritten or deleted. The file and its
// journals are readable by their owner only, in a folder of the owner's alone when it is made
// here: they hold every payment of the shop.
#include <chrono>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

#include "ledger/business_day.h"
#include "ledger/ledger_error.h"

namespace lanhe {

// The schema version this program writes (PRAGMA user_version).
extern const int LEDGER_SCHEMA_VERSION;

struct LedgerFileOptions {
    std::string path;  // file-system encoding
    std::chrono::milliseconds busy_timeout{1000};
    std::chrono::system_clock::time_point now;  // names a damaged file moved aside
    const LocalZone* zone = nullptr;
};

using LedgerDatabase = std::unique_ptr<SQLite::Database>;

struct OpenedLedger {
    LedgerDatabase db;
    std::string moved_aside;  // where a damaged file went; empty when there was none
};

// Opens the file with a write-ahead journal synced in full, making the folder and the file
// when missing. A damaged file is moved aside and a new one made in its place.
Outcome<OpenedLedger, LedgerError> open_ledger_file(const LedgerFileOptions& options);

// Makes the folder of the file at `path` when it is missing, the last folder readable by this
// user only (the folders above it are the user's own business).
Done<LedgerError> make_ledger_folder(const std::string& path);

// Whether the path the database was opened by names another file now, or none: the file was
// moved, deleted or replaced under the program.
bool ledger_file_moved(SQLite::Database& db);

// Whether the file or its journal has come up to the process's file-size limit (ulimit -f),
// which makes a write fail as a full disk would.
bool at_file_size_limit(const std::string& path);

// Closes the connection of a file that was moved, deleted or replaced, first writing its
// journal into the file it has open (which SQLite leaves undone for a moved file), so that
// the moved file stays whole and no journal of it is left where a new file would read it.
void close_moved(LedgerDatabase& db, const std::string& path, const std::string& stamp);

// Copies the whole database `from` into `to` (SQLite's online backup), waiting out another
// program's write; the SQLite code of the outcome (SQLITE_OK when copied).
int copy_database(sqlite3* from, sqlite3* to);

// A copy of the open file's contents in memory, which outlives the file's connection.
LedgerDatabase copy_in_memory(SQLite::Database& db);

// Writes the receipts of `from` that `to` lacks (by their key) into `to`, in one transaction;
// how many. Throws SQLite::Exception when either cannot be read or written.
int carry_over_receipts(SQLite::Database& from, SQLite::Database& to);

// At a clean end: every committed row moved from the write-ahead journal into the file
// itself (PRAGMA wal_checkpoint(TRUNCATE)), so that a copy of the file alone holds them all,
// then the connection closed (done at once for none). The failure says why the journal still
// holds rows.
Done<LedgerError> checkpoint_and_close(LedgerDatabase& db);

// "YYYYMMDD-HHMMSS" of the local time `now`, naming a file put aside.
std::string file_stamp(std::chrono::system_clock::time_point now, const LocalZone& zone);

// Moves a damaged file (with its journal files) to "<path>.corrupt-YYYYMMDD-HHMMSS", or the
// same with "-2", "-3" ... when that name is taken; the new name.
Outcome<std::string, LedgerError> move_aside(const std::string& path, const std::string& stamp);

}  // namespace lanhe
