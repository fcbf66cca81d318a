#pragma once
// The ledger's SQLite file: made where it is missing, brought to the current schema, and a
// damaged one moved aside under a dated name, never overwritten or deleted.
#include <chrono>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

#include "ledger/business_day.h"
#include "text/outcome.h"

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
Outcome<OpenedLedger> open_ledger_file(const LedgerFileOptions& options);

// Moves a damaged file (with its journal files) to "<path>.corrupt-YYYYMMDD-HHMMSS", or the
// same with "-2", "-3" ... when that name is taken; the new name.
Outcome<std::string> move_aside(const std::string& path, const std::string& stamp);

}  // namespace lanhe
