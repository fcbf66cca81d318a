#include "ledger/ledger_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <system_error>
#include <filesystem>
#include <thread>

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

int query_int(SQLite::Database& db, const char* sql) {
    return db.execAndGet(sql).getInt();
}

// Whether this program may write the file: one of its own versions, or an empty file.
Outcome<int, LedgerError> writable_version(SQLite::Database& db) {
    const int version = query_int(db, "PRAGMA user_version");
    if (version > MIGRATION_COUNT) return newer_version_fault(version);
    if (version == 0 && query_int(db, "SELECT count(*) FROM sqlite_master") > 0)
        return foreign_file_fault();
    return Outcome<int, LedgerError>::success(version);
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

// The file made by this program's own hand, owner-only, before SQLite opens it: SQLite gives
// its journal files the file's mode.
void make_private(const std::string& path) {
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

// A ledger an earlier version left readable to all is narrowed, with its journal files; a
// file that is no ledger of ours keeps its mode.
void narrow_to_owner(const std::string& path) {
    for (const char* companion : {"", "-wal", "-shm"}) {
        const std::string file = path + companion;
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 && (status.st_mode & 0077) != 0)
            ::chmod(file.c_str(), status.st_mode & 0700);
    }
}

Outcome<LedgerDatabase, LedgerError> connect(const LedgerFileOptions& options) {
    auto db = std::make_unique<SQLite::Database>(options.path,
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                 static_cast<int>(options.busy_timeout.count()));
    // Read before anything is written: a file that is not ours stays as it is.
    const auto version = writable_version(*db);
    if (!version.ok()) return version.as_failure();
    narrow_to_owner(options.path);
    const std::string check = db->execAndGet("PRAGMA quick_check(1)").getString();
    if (check != "ok") throw SQLite::Exception("quick_check: " + check, SQLITE_CORRUPT);
    const std::string mode = db->execAndGet("PRAGMA journal_mode = WAL").getString();
    if (mode != "wal") return ledger_fault(SQLITE_CANTOPEN, "journal mode " + mode);
    db->exec("PRAGMA synchronous = FULL");
    bring_up_to_date(*db, version.value());
    return Outcome<LedgerDatabase, LedgerError>::success(std::move(db));
}

// An exception from opening as the failure of its SQLite code.
Outcome<LedgerDatabase, LedgerError> connect_reporting(const LedgerFileOptions& options) {
    try {
        return connect(options);
    } catch (const SQLite::Exception& error) {
        return ledger_fault(error.getErrorCode(), error.what());
    }
}

Text stamp_of(const LedgerFileOptions& options) {
    const SystemZone system_zone;
    return file_stamp(options.now, options.zone ? *options.zone : system_zone);
}

// Renames `from` to `to` unless `to` is there; the system's error, none when renamed.
std::error_code rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    return {errno, std::generic_category()};
}

const char* const RECEIPT_COLUMNS =
    "dedup_key, business_day, number, amount, fen, time_text, remark, match_code,"
    " arrived_utc_ms, arrived_clock, user_name, nickname";
constexpr int RECEIPT_COLUMN_COUNT = 12;

void bind_column(SQLite::Statement& insert, int index, const SQLite::Column& value) {
    if (value.isNull())
        insert.bind(index);
    else if (value.isInteger())
        insert.bind(index, value.getInt64());
    else if (value.isBlob())
        insert.bind(index, value.getBlob(), value.getBytes());
    else
        insert.bind(index, value.getString());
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
        if (const std::error_code error = rename_new(path, target)) {
            if (error == std::errc::file_exists) continue;
            return corrupt_not_moved_fault(error.message());
        }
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
    if (!error && ::mkdir(folder.c_str(), 0700) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error) return folder_fault(folder, error.message());
    return Done<LedgerError>::done();
}

bool ledger_file_moved(SQLite::Database& db) {
    int moved = 0;
    return sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
               SQLITE_OK &&
           moved != 0;
}

bool at_file_size_limit(const std::string& path) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // The write that failed went past the limit by at most a few pages.
    constexpr rlim_t LARGEST_WRITE = 64 * 1024;
    for (const char* companion : {"", "-wal"}) {
        struct stat status {};
        if (::stat((path + companion).c_str(), &status) == 0 &&
            static_cast<rlim_t>(status.st_size) + LARGEST_WRITE >= limit.rlim_cur)
            return true;
    }
    return false;
}

void close_moved(LedgerDatabase& db, const std::string& path, const std::string& stamp) {
    bool emptied = false;
    try {
        SQLite::Statement checkpoint(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
        emptied = checkpoint.executeStep() && checkpoint.getColumn(0).getInt() == 0;
    } catch (const SQLite::Exception&) {}
    db.reset();
    // A journal still holding rows of the old file is put out of the new file's way.
    std::error_code error;
    const std::string journal = path + "-wal";
    if (!emptied && fs::file_size(journal, error) > 0 && !error)
        rename_new(journal, journal + ".moved-" + stamp);
}

int copy_database(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return sqlite3_errcode(to);
    int code = SQLITE_OK;
    // Another program's write holds the source a moment; the copy starts again after it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        code = sqlite3_backup_step(backup, -1);
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int finished = sqlite3_backup_finish(backup);
    return code == SQLITE_DONE ? finished : code;
}

LedgerDatabase copy_in_memory(SQLite::Database& db) {
    auto copy = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE);
    const int code = copy_database(db.getHandle(), copy->getHandle());
    if (code != SQLITE_OK) throw SQLite::Exception("copy of the file in memory", code);
    return copy;
}

int carry_over_receipts(SQLite::Database& from, SQLite::Database& to) {
    SQLite::Statement rows(from, std::string("SELECT ") + RECEIPT_COLUMNS + " FROM receipts");
    to.exec("BEGIN IMMEDIATE");
    try {
        SQLite::Statement insert(to, std::string("INSERT INTO receipts (") + RECEIPT_COLUMNS +
                                         ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                         " ON CONFLICT (dedup_key) DO NOTHING");
        int written = 0;
        while (rows.executeStep()) {
            for (int column = 0; column < RECEIPT_COLUMN_COUNT; ++column)
                bind_column(insert, column + 1, rows.getColumn(column));
            written += insert.exec();
            insert.reset();
            insert.clearBindings();
        }
        to.exec("COMMIT");
        return written;
    } catch (...) {
        to.exec("ROLLBACK");
        throw;
    }
}

Done<LedgerError> checkpoint_and_close(LedgerDatabase& db) {
    Done<LedgerError> result = Done<LedgerError>::done();
    if (!db) return result;
    try {
        SQLite::Statement checkpoint(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
        // The first column is 1 when a reader of another program kept it from finishing.
        if (checkpoint.executeStep() && checkpoint.getColumn(0).getInt() != 0)
            result = ledger_fault(SQLITE_BUSY, "wal_checkpoint(TRUNCATE)");
    } catch (const SQLite::Exception& error) {
        result = ledger_fault(error.getErrorCode(), error.what());
    }
    db.reset();
    return result;
}

Outcome<OpenedLedger, LedgerError> open_ledger_file(const LedgerFileOptions& options) {
    using Result = Outcome<OpenedLedger, LedgerError>;
    const auto folder = make_ledger_folder(options.path);
    if (!folder.ok()) return folder.as_failure();
    make_private(options.path);
    auto opened = connect_reporting(options);
    if (opened.ok()) return Result::success({std::move(opened.value()), {}});
    if (opened.code() != LedgerError::corrupt) return opened.as_failure();
    const auto moved = move_aside(options.path, stamp_of(options));
    if (!moved.ok()) return moved.as_failure();
    make_private(options.path);
    auto fresh = connect_reporting(options);
    if (!fresh.ok()) return fresh.as_failure();
    return Result::success({std::move(fresh.value()), moved.value()});
}

}  // namespace lanhe
