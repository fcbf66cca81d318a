/*
 * Wraps SQLite connections, statements, transactions and backups in classes that release their
 * handles on destruction. Database loads the function table first and opens the file through it;
 * the other classes reach that table and the connection through a reference to their Database, so
 * they must be destroyed before it. Failed calls mostly become an Error carrying the connection's
 * message, which has to be read before another call on the connection replaces it. Backup's step
 * and finish return their codes instead, for the caller to judge.
 */
#include "ledger/sqlite_engine.h"

#include "ledger/sqlite_api.h"

namespace lanhe::sqlite {
namespace {

int open_flags(Access access) {
    switch (access) {
        case Access::read_only:
            return SQLITE_OPEN_READONLY;
        case Access::read_write:
            return SQLITE_OPEN_READWRITE;
        case Access::read_write_create:
            break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// SQLite numbers a version as major * 1000000 + minor * 1000 + patch, so 3.24.0 is 3024000 and
// 3.11.0 is 3011000.
constexpr int OLDEST_ENGINE = 3024000;

// Runs in Database's initializer list, so a throw from here comes before there is any connection
// to close.
std::shared_ptr<const SqliteApi> loaded_api() {
    LoadedSqliteApi loaded = load_sqlite_api();
    if (!loaded.api) throw Error(loaded.problem, SQLITE_CANTOPEN);
    const std::string too_old =
        engine_too_old(loaded.api->libversion_number(), loaded.api->libversion());
    if (!too_old.empty()) throw Error(too_old, SQLITE_CANTOPEN);
    return std::move(loaded.api);
}

}  // namespace

std::string engine_too_old(int version_number, const std::string& version) {
    if (version_number >= OLDEST_ENGINE) return {};
    return "本机的 SQLite 数据库引擎版本 " + version + " 过旧，需要 3.24.0 或更新的版本";
}

Database::Database(const std::string& path, Access access, std::chrono::milliseconds busy_timeout)
    : api_(loaded_api()) {
    const int code = api_->open_v2(path.c_str(), &db_, open_flags(access), nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back even from a failed open, holding the message; none only when
        // SQLite had no memory for it.
        const std::string message = db_ ? api_->errmsg(db_) : api_->errstr(code);
        // The destructor does not run when the constructor throws, so the handle is closed here,
        // after its message has been copied. Closing a null handle does nothing.
        api_->close_v2(db_);
        throw Error(message, code);
    }
    // Without a timeout a locked database gives SQLITE_BUSY at once.
    if (busy_timeout.count() > 0) api_->busy_timeout(db_, static_cast<int>(busy_timeout.count()));
}

Database::~Database() {
    api_->close_v2(db_);
}

void Database::fail(int code) const {
    throw Error(error_message(), code);
}

void Database::exec(const std::string& sql) {
    const int code = api_->exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(code);
}

std::int64_t Database::query_integer(const std::string& sql) {
    Statement query(*this, sql);
    if (!query.step()) throw Error("no row from " + sql, SQLITE_MISUSE);
    return query.integer(0);
}

std::string Database::query_text(const std::string& sql) {
    Statement query(*this, sql);
    if (!query.step()) throw Error("no row from " + sql, SQLITE_MISUSE);
    return query.text(0);
}

std::int64_t Database::last_insert_rowid() const {
    return api_->last_insert_rowid(db_);
}

int Database::changes() const {
    return api_->changes(db_);
}

bool Database::in_transaction() const {
    // SQLite turns autocommit off at BEGIN and on again when the transaction ends, also when it
    // rolls back by itself after an error.
    return api_->get_autocommit(db_) == 0;
}

bool Database::file_has_moved() {
    int moved = 0;
    // When the question itself fails, the answer is false, the same as for a file still in place.
    return api_->file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

std::string Database::code_text(int code) const {
    return api_->errstr(code);
}

std::string Database::error_message() const {
    return api_->errmsg(db_);
}

Statement::Statement(Database& db, const std::string& sql) : db_(db) {
    // The null last argument drops the unread tail: only the first statement in `sql` is compiled.
    const int code = db_.api().prepare_v2(db_.handle(), sql.c_str(), static_cast<int>(sql.size()),
                                          &statement_, nullptr);
    if (code != SQLITE_OK) fail(code);
}

Statement::~Statement() {
    db_.api().finalize(statement_);
}

void Statement::fail(int code) const {
    throw Error(db_.error_message(), code);
}

void Statement::bind(int index, std::int64_t value) {
    const int code = db_.api().bind_int64(statement_, index, value);
    if (code != SQLITE_OK) fail(code);
}

void Statement::bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before the
    // statement runs.
    const int code = db_.api().bind_text(statement_, index, text.data(),
                                         static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) fail(code);
}

void Statement::bind_blob(int index, std::string_view bytes) {
    const int code = db_.api().bind_blob(statement_, index, bytes.data(),
                                         static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) fail(code);
}

void Statement::bind_null(int index) {
    const int code = db_.api().bind_null(statement_, index);
    if (code != SQLITE_OK) fail(code);
}

void Statement::clear_bindings() {
    db_.api().clear_bindings(statement_);
}

bool Statement::step() {
    const int code = db_.api().step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE) fail(code);
    return false;
}

int Statement::exec() {
    // The first step has already run by the time a row shows the misuse.
    if (step()) throw Error("a statement that gives rows run for its changes", SQLITE_MISUSE);
    return db_.changes();
}

void Statement::reset() {
    // The code of a failed step comes back here too; it was thrown by that step.
    db_.api().reset(statement_);
}

bool Statement::is_null(int column) const {
    return type(column) == SQLITE_NULL;
}

int Statement::type(int column) const {
    return db_.api().column_type(statement_, column);
}

std::int64_t Statement::integer(int column) const {
    return db_.api().column_int64(statement_, column);
}

std::string Statement::text(int column) const {
    const auto* text = db_.api().column_text(statement_, column);
    // column_text comes before column_bytes, so the length is that of the UTF-8 form; passing it
    // keeps any zero bytes inside the text.
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(db_.api().column_bytes(statement_, column))};
}

std::string Statement::blob(int column) const {
    const void* bytes = db_.api().column_blob(statement_, column);
    // SQLite gives a null pointer for a blob of length zero as well, so it reads the same as NULL.
    if (!bytes) return {};
    return {static_cast<const char*>(bytes),
            static_cast<std::size_t>(db_.api().column_bytes(statement_, column))};
}

Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock now, so a busy database fails here and not at a later write.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // After some errors SQLite has already rolled back, and another ROLLBACK would itself fail.
    if (committed_ || !db_.in_transaction()) return;
    try {
        db_.exec("ROLLBACK");
    } catch (const Error&) {
        // The failure that ends the transaction early is the one reported.
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds: if it throws with the transaction still open, the destructor
    // rolls back.
    committed_ = true;
}

Backup::Backup(Database& to, Database& from) : to_(to) {
    backup_ = to_.api().backup_init(to_.handle(), "main", from.handle(), "main");
    // SQLite leaves the error of a failed backup_init in the destination connection.
    if (!backup_) throw Error(to_.error_message(), to_.api().errcode(to_.handle()));
}

Backup::~Backup() {
    if (backup_) to_.api().backup_finish(backup_);
}

int Backup::step() {
    // A page count of -1 asks for all the remaining pages in one call.
    return to_.api().backup_step(backup_, -1);
}

int Backup::finish() {
    const int code = to_.api().backup_finish(backup_);
    // Cleared so that the destructor does not finish the same backup twice.
    backup_ = nullptr;
    return code;
}

}  // namespace lanhe::sqlite
