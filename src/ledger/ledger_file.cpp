#include "ledger/ledger_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "ledger/ledger_faults.h"
#include "ledger/ledger_file_system.h"
#include "ledger/sqlite_engine.h"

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
    // What a till of a chain owes the head office: a receipt or a span, by its row, until the
    // server has it.
    R"(CREATE TABLE outbox (
           id INTEGER PRIMARY KEY,
           receipt_id INTEGER REFERENCES receipts (id),
           unwatched_id INTEGER REFERENCES unwatched (id),
           queued_utc_ms INTEGER NOT NULL,
           CHECK ((receipt_id IS NULL) <> (unwatched_id IS NULL)));)",
    // Keys that tell payers apart: a row written before keeps its old key (the match code, or
    // the whole notice) behind "E" and a separator, where the same notice sent again finds it.
    "UPDATE receipts SET dedup_key = CAST(X'451F' || dedup_key AS BLOB);",
    // Receipts whose sender the service could not confirm as the pay-notice account.
    "ALTER TABLE receipts ADD COLUMN sender_unverified INTEGER NOT NULL DEFAULT 0;",
};

constexpr int MIGRATION_COUNT = static_cast<int>(std::size(MIGRATIONS));

// Whether this program may write the file: one of its own versions, or an empty file.
Outcome<int, LedgerError> writable_version(sqlite::Database& db) {
    const auto version = static_cast<int>(db.query_integer("PRAGMA user_version"));
    if (version > MIGRATION_COUNT) return newer_version_fault(version);
    if (version == 0 && db.query_integer("SELECT count(*) FROM sqlite_master") > 0)
        return foreign_file_fault();
    return Outcome<int, LedgerError>::success(version);
}

void bring_up_to_date(sqlite::Database& db, int version) {
    if (version == MIGRATION_COUNT) return;
    sqlite::Transaction migration(db);
    for (int step = version; step < MIGRATION_COUNT; ++step) db.exec(MIGRATIONS[step]);
    db.exec("PRAGMA user_version = " + std::to_string(MIGRATION_COUNT));
    migration.commit();
}

// A ledger an earlier version left readable to all is narrowed, with its journal files; a
// file that is no ledger of ours keeps its mode.
void narrow_ledger_to_owner(const std::string& path) {
    for (const char* companion : {"", "-wal", "-shm"}) narrow_to_owner(path + companion);
}

Outcome<LedgerDatabase, LedgerError> connect(const LedgerFileOptions& options) {
    auto db = std::make_unique<sqlite::Database>(options.path, sqlite::Access::read_write_create,
                                                 options.busy_timeout);
    // Read before anything is written: a file that is not ours stays as it is.
    const auto version = writable_version(*db);
    if (!version.ok()) return version.as_failure();
    narrow_ledger_to_owner(options.path);
    const std::string check = db->query_text("PRAGMA quick_check(1)");
    if (check != "ok") throw sqlite::Error("quick_check: " + check, SQLITE_CORRUPT);
    const std::string mode = db->query_text("PRAGMA journal_mode = WAL");
    if (mode != "wal") return ledger_fault(SQLITE_CANTOPEN, "journal mode " + mode);
    db->exec("PRAGMA synchronous = FULL");
    bring_up_to_date(*db, version.value());
    return Outcome<LedgerDatabase, LedgerError>::success(std::move(db));
}

// An exception from opening as the failure of its SQLite code.
Outcome<LedgerDatabase, LedgerError> connect_reporting(const LedgerFileOptions& options) {
    try {
        return connect(options);
    } catch (const sqlite::Error& error) {
        return ledger_fault(error.code(), error.what());
    }
}

Text stamp_of(const LedgerFileOptions& options) {
    const SystemZone system_zone;
    return file_stamp(options.now, options.zone ? *options.zone : system_zone);
}

const char* const RECEIPT_COLUMNS =
    "dedup_key, business_day, number, amount, fen, time_text, remark, match_code,"
    " arrived_utc_ms, arrived_clock, user_name, nickname";
constexpr int RECEIPT_COLUMN_COUNT = 12;

void bind_column(sqlite::Statement& insert, int index, const sqlite::Statement& row, int column) {
    switch (row.type(column)) {
        case SQLITE_NULL:
            insert.bind_null(index);
            break;
        case SQLITE_INTEGER:
            insert.bind(index, row.integer(column));
            break;
        case SQLITE_BLOB:
            insert.bind_blob(index, row.blob(column));
            break;
        default:
            insert.bind(index, row.text(column));
    }
}

}  // namespace

const int LEDGER_SCHEMA_VERSION = MIGRATION_COUNT;

std::string file_stamp(std::chrono::system_clock::time_point now, const LocalZone& zone) {
    Text day = day_text(business_day(now, zone, std::chrono::minutes(0)));
    Text clock = local_clock_text(now, zone);
    std::erase(day, '-');
    std::erase(clock, ':');
    return day + "-" + clock;
}

Outcome<std::string, LedgerError> move_aside(const std::string& path, const std::string& stamp) {
    const std::string base = path + ".corrupt-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        std::error_code unused;
        if (fs::exists(target, unused) || fs::exists(target + "-wal", unused)) continue;
        const std::error_code error = rename_new(path, target);
        if (error == std::errc::file_exists) continue;
        if (error) return corrupt_not_moved_fault(error.message());
        // The journal files belong to the damaged file; a new file must not pick them up.
        for (const char* companion : {"-wal", "-shm"})
            if (fs::exists(path + companion, unused))
                rename_new(path + companion, target + companion);
        return Outcome<std::string, LedgerError>::success(target);
    }
    return corrupt_not_moved_fault("no free name");
}

Done<LedgerError> make_ledger_folder(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return Done<LedgerError>::done();
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
    if (!error) error = make_private_folder(folder.string());
    if (error) return folder_fault(folder.string(), error.message());
    return Done<LedgerError>::done();
}

bool ledger_file_moved(sqlite::Database& db) {
    return db.file_has_moved();
}

void close_moved(LedgerDatabase& db, const std::string& path, const std::string& stamp) {
    bool emptied = false;
    try {
        sqlite::Statement checkpoint(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
        emptied = checkpoint.step() && checkpoint.integer(0) == 0;
    } catch (const sqlite::Error&) {}
    db.reset();
    // A journal still holding rows of the old file is put out of the new file's way.
    std::error_code error;
    const std::string journal = path + "-wal";
    if (!emptied && fs::file_size(journal, error) > 0 && !error)
        rename_new(journal, journal + ".moved-" + stamp);
}

int copy_database(sqlite::Database& from, sqlite::Database& to) {
    try {
        sqlite::Backup backup(to, from);
        int code = SQLITE_OK;
        // Another program's write holds the source a moment; the copy starts again after it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            code = backup.step();
            if (code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int finished = backup.finish();
        return code == SQLITE_DONE ? finished : code;
    } catch (const sqlite::Error& error) {
        return error.code();
    }
}

LedgerDatabase copy_in_memory(sqlite::Database& db) {
    auto copy = std::make_unique<sqlite::Database>(":memory:", sqlite::Access::read_write);
    const int code = copy_database(db, *copy);
    if (code != SQLITE_OK) throw sqlite::Error("copy of the file in memory", code);
    return copy;
}

int carry_over_receipts(sqlite::Database& from, sqlite::Database& to) {
    sqlite::Statement rows(from, std::string("SELECT ") + RECEIPT_COLUMNS + " FROM receipts");
    sqlite::Transaction carry(to);
    sqlite::Statement insert(to, std::string("INSERT INTO receipts (") + RECEIPT_COLUMNS +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                     " ON CONFLICT (dedup_key) DO NOTHING");
    int written = 0;
    while (rows.step()) {
        for (int column = 0; column < RECEIPT_COLUMN_COUNT; ++column)
            bind_column(insert, column + 1, rows, column);
        written += insert.exec();
        insert.reset();
        insert.clear_bindings();
    }
    carry.commit();
    return written;
}

Done<LedgerError> checkpoint_and_close(LedgerDatabase& db) {
    Done<LedgerError> result = Done<LedgerError>::done();
    if (!db) return result;
    try {
        sqlite::Statement checkpoint(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
        // The first column is 1 when a reader of another program kept it from finishing.
        if (checkpoint.step() && checkpoint.integer(0) != 0)
            result = ledger_fault(SQLITE_BUSY, "wal_checkpoint(TRUNCATE)");
    } catch (const sqlite::Error& error) {
        result = ledger_fault(error.code(), error.what());
    }
    db.reset();
    return result;
}

Outcome<OpenedLedger, LedgerError> open_ledger_file(const LedgerFileOptions& options) {
    using Result = Outcome<OpenedLedger, LedgerError>;
    const auto folder = make_ledger_folder(options.path);
    if (!folder.ok()) return folder.as_failure();
    make_private_file(options.path);
    auto opened = connect_reporting(options);
    if (opened.ok()) return Result::success({std::move(opened.value()), {}});
    if (opened.code() != LedgerError::corrupt) return opened.as_failure();
    const auto moved = move_aside(options.path, stamp_of(options));
    if (!moved.ok()) return moved.as_failure();
    make_private_file(options.path);
    auto fresh = connect_reporting(options);
    if (!fresh.ok()) return fresh.as_failure();
    return Result::success({std::move(fresh.value()), moved.value()});
}

}  // namespace lanhe
