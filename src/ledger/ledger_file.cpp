#include "ledger/ledger_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ledger/ledger_faults.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Each entry brings a file from the version before it to its own (the first from an empty
// file to version 1). Entries are only ever added.
const char* const MIGRATIONS[] = {
    R"(CREATE TABLE receipts (
           id INTEGER PRIMARY KEY,
           dedup_key BLOB NOT NULL UNIQUE,
           business_day TEXT NOT NULL,
           number INTEGER NOT NULL,
           amount TEXT NOT NULL,
           fen INTEGER,
           time_text TEXT NOT NULL,
           remark TEXT NOT NULL,
           match_code TEXT NOT NULL,
           arrived_utc_ms INTEGER NOT NULL,
           arrived_clock TEXT NOT NULL,
           user_name TEXT NOT NULL,
           nickname TEXT NOT NULL);
       CREATE INDEX receipts_by_day ON receipts (business_day, number);)",
    // The spans in which nothing watched the account, and the mark of a process that watches:
    // its last sign of life, left behind only when it ends without a word.
    R"(CREATE TABLE unwatched (
           id INTEGER PRIMARY KEY,
           started_utc_ms INTEGER NOT NULL,
           ended_utc_ms INTEGER,
           cause_code TEXT NOT NULL,
           cause_text TEXT NOT NULL);
       CREATE INDEX unwatched_by_start ON unwatched (started_utc_ms);
       CREATE TABLE watching (
           id INTEGER PRIMARY KEY CHECK (id = 1),
           alive_utc_ms INTEGER NOT NULL);)",
    // Receipts whose sender the service could not confirm as the pay-notice account.
    "ALTER TABLE receipts ADD COLUMN sender_unverified INTEGER NOT NULL DEFAULT 0;",
};

constexpr int MIGRATION_COUNT = static_cast<int>(std::size(MIGRATIONS));

int query_int(SQLite::Database& db, const char* sql) {
    return db.execAndGet(sql).getInt();
}

// Whether this program may write the file: one of its own versions, or an empty file.
Outcome<int> writable_version(SQLite::Database& db) {
    const int version = query_int(db, "PRAGMA user_version");
    if (version > MIGRATION_COUNT) return Outcome<int>::failure(newer_version_text(version));
    if (version == 0 && query_int(db, "SELECT count(*) FROM sqlite_master") > 0)
        return Outcome<int>::failure(foreign_file_text());
    return Outcome<int>::success(version);
}

void bring_up_to_date(SQLite::Database& db, int version) {
    if (version == MIGRATION_COUNT) return;
    db.exec("BEGIN IMMEDIATE");
    try {
        for (int step = version; step < MIGRATION_COUNT; ++step) db.exec(MIGRATIONS[step]);
        db.exec("PRAGMA user_version = " + std::to_string(MIGRATION_COUNT));
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

Outcome<LedgerDatabase> connect(const LedgerFileOptions& options) {
    auto db = std::make_unique<SQLite::Database>(options.path,
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                 static_cast<int>(options.busy_timeout.count()));
    // Read before anything is written: a file that is not ours stays as it is.
    const auto version = writable_version(*db);
    if (!version.ok()) return Outcome<LedgerDatabase>::failure(version.error());
    const std::string check = db->execAndGet("PRAGMA quick_check(1)").getString();
    if (check != "ok") throw SQLite::Exception("quick_check: " + check, SQLITE_CORRUPT);
    const std::string mode = db->execAndGet("PRAGMA journal_mode = WAL").getString();
    if (mode != "wal")
        return Outcome<LedgerDatabase>::failure(
            ledger_fault_text(SQLITE_CANTOPEN, "journal mode " + mode));
    db->exec("PRAGMA synchronous = FULL");
    bring_up_to_date(*db, version.value());
    return Outcome<LedgerDatabase>::success(std::move(db));
}

// The SQLite code of an exception from opening, or 0 when it did not come from SQLite.
Outcome<LedgerDatabase> connect_reporting(const LedgerFileOptions& options, int& code) {
    code = 0;
    try {
        return connect(options);
    } catch (const SQLite::Exception& error) {
        code = error.getErrorCode();
        return Outcome<LedgerDatabase>::failure(ledger_fault_text(code, error.what()));
    }
}

Text stamp_of(const LedgerFileOptions& options) {
    const SystemZone system_zone;
    const LocalZone& zone = options.zone ? *options.zone : system_zone;
    Text day = day_text(business_day(options.now, zone, std::chrono::minutes(0)));
    Text clock = local_clock_text(options.now, zone);
    std::erase(day, '-');
    std::erase(clock, ':');
    return day + "-" + clock;
}

bool rename_new(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    return false;
}

}  // namespace

const int LEDGER_SCHEMA_VERSION = MIGRATION_COUNT;

Outcome<std::string> move_aside(const std::string& path, const std::string& stamp) {
    const std::string base = path + ".corrupt-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        std::error_code unused;
        if (fs::exists(target, unused) || fs::exists(target + "-wal", unused)) continue;
        int error = 0;
        if (!rename_new(path, target, error)) {
            if (error == EEXIST) continue;
            return Outcome<std::string>::failure(corrupt_not_moved_text(std::strerror(error)));
        }
        // The journal files belong to the damaged file; a new file must not pick them up.
        for (const char* companion : {"-wal", "-shm"})
            if (fs::exists(path + companion, unused))
                rename_new(path + companion, target + companion, error);
        return Outcome<std::string>::success(target);
    }
    return Outcome<std::string>::failure(corrupt_not_moved_text("no free name"));
}

Outcome<OpenedLedger> open_ledger_file(const LedgerFileOptions& options) {
    using Result = Outcome<OpenedLedger>;
    const fs::path folder = fs::path(options.path).parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return Result::failure(folder_fault_text(folder, error.message()));
    int code = 0;
    auto opened = connect_reporting(options, code);
    if (opened.ok()) return Result::success({std::move(opened.value()), {}});
    if (!is_corrupt_code(code)) return Result::failure(opened.error());
    const auto moved = move_aside(options.path, stamp_of(options));
    if (!moved.ok()) return Result::failure(moved.error());
    auto fresh = connect_reporting(options, code);
    if (!fresh.ok()) return Result::failure(fresh.error());
    return Result::success({std::move(fresh.value()), moved.value()});
}

}  // namespace lanhe
