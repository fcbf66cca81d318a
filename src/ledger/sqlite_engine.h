#pragma once
// The ledger's database engine: the few calls of SQLite's C interface the ledger makes, as
// classes that close what they open. The engine is libsqlite3 on Linux and the system's own
// winsqlite3.dll on Windows, loaded when a file is opened, so that the program starts where
// the DLL is missing: every open then fails with a message saying so, and the ledger keeps
// its receipts in memory. Every failure is thrown as an `Error` with SQLite's result code.
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;

namespace lanhe {

struct SqliteApi;

namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    // SQLite's result code (SQLITE_BUSY, SQLITE_FULL, ...; the extended ones carry it in
    // their lowest byte).
    int code() const { return code_; }

private:
    int code_;
};

enum class Access { read_only, read_write, read_write_create };

// Why an engine of version `version_number` (`version` as "3.11.0") cannot run the ledger's
// statements, the oldest being 3.24.0 (ON CONFLICT ... DO NOTHING); empty when it can. An
// early Windows 10 has an older winsqlite3.dll.
std::string engine_too_old(int version_number, const std::string& version);

class Database {
public:
    // Opens the file at `path` (file-system encoding; ":memory:" for a database in memory),
    // waiting up to `busy_timeout` for another program's lock on each statement.
    Database(const std::string& path, Access access,
             std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(0));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements whose rows, if any, are not wanted.
    void exec(const std::string& sql);
    // The first column of the first row of `sql`; an `Error` when it gives no row.
    std::int64_t query_integer(const std::string& sql);
    std::string query_text(const std::string& sql);

    std::int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // Whether a transaction is open (BEGIN without its COMMIT or ROLLBACK yet).
    bool in_transaction() const;
    // Whether the path the file was opened by names another file now, or none.
    bool file_has_moved();
    // The engine's text for a result code, and its message of the last failure.
    std::string code_text(int code) const;
    std::string error_message() const;

    // For the statements and backups made on this connection.
    const SqliteApi& api() const { return *api_; }
    sqlite3* handle() const { return db_; }

private:
    [[noreturn]] void fail(int code) const;

    std::shared_ptr<const SqliteApi> api_;
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Database& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1.
    void bind(int index, std::int64_t value);
    void bind(int index, const std::string& text);
    void bind_blob(int index, std::string_view bytes);
    void bind_null(int index);
    void clear_bindings();

    // The next row: true while there is one, false once the statement is done.
    bool step();
    // Runs a statement that gives no rows; how many rows it changed.
    int exec();
    // Ready to run again with new parameters (the bindings stay until cleared).
    void reset();

    // The current row's columns, counted from 0. A NULL reads as 0 and as "".
    bool is_null(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;

private:
    [[noreturn]] void fail(int code) const;

    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back when it goes without its commit.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& db_;
    bool committed_ = false;
};

// SQLite's online backup of the whole database `from` into `to`.
class Backup {
public:
    Backup(Database& to, Database& from);
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // Copies every page left; SQLITE_DONE when the copy is whole, SQLITE_BUSY or
    // SQLITE_LOCKED while another connection holds the source, another code on failure.
    int step();
    // Ends the backup; SQLITE_OK when it finished cleanly.
    int finish();

private:
    Database& to_;
    sqlite3_backup* backup_ = nullptr;
};

}  // namespace sqlite
}  // namespace lanhe
