/*
 * Copies the ledger database into a temporary file next to the target and renames it into place
 * once the copy has proved to be a ledger. The target is first compared with the ledger's own
 * files, then the source is opened, and only then is anything created on disk. Failure texts are
 * kept in GBK and turned back into UTF-8 when the command prints them.
 */
#include "ledger/backup_command.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "ledger/ledger_file.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

const char* const USAGE = "usage: lanhe-monitor --backup FILE";

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// The open result is not returned: SQLite normally hands out a handle even when opening fails, and
// that handle carries the error. Callers therefore test both for null and for sqlite3_errcode
// before use; the handle is closed in either case.
Connection connection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    return {db, sqlite3_close};
}

Failure<LedgerError> not_written(const std::string& why) {
    return {LedgerError::not_written, utf8_to_gbk(why)};
}

std::string message_of(sqlite3* db) {
    // The handle is null only when SQLite could not allocate it, so there is no connection to ask
    // for a message.
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// The ledger itself, or one of the files that go with it: a copy over it would destroy it.
bool names_the_ledger(const std::string& ledger_path, const std::string& file) {
    std::error_code error;
    // Resolving symbolic links and ".." catches the ledger under another spelling, and the weak
    // form also accepts a target that does not exist yet.
    const fs::path target = fs::weakly_canonical(file, error);
    for (const char* companion : {"", "-wal", "-shm", ".lock"})
        if (fs::weakly_canonical(ledger_path + companion, error) == target) return true;
    return false;
}

// How many receipts the copy holds; -1 when it is no ledger.
long long receipt_count(sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    long long receipts = -1;
    // Preparing already fails when there is no receipts table, which leaves the count at -1;
    // finalizing the null statement is then harmless.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM receipts", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        receipts = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return receipts;
}

// The copy as a file of its own: rollback journal, so that no -wal beside it is needed.
Outcome<long long, LedgerError> copy_into(sqlite3* source, const std::string& passing) {
    // No create flag is needed, because the caller has already made the file with mkstemp.
    Connection target = connection(passing, SQLITE_OPEN_READWRITE);
    if (!target || sqlite3_errcode(target.get()) != SQLITE_OK)
        return not_written(passing + ": " + message_of(target.get()));
    const int code = copy_database(source, target.get());
    if (code != SQLITE_OK)
        return not_written(std::string("the copy failed: ") + sqlite3_errstr(code) + " (" +
                           message_of(target.get()) + ")");
    // This must follow the copy, since the copied database brings the write-ahead setting of the
    // ledger with it.
    if (sqlite3_exec(target.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return not_written("the copy failed: " + message_of(target.get()));
    const long long receipts = receipt_count(target.get());
    // The count doubles as a check: a database without a receipts table is refused here, before it
    // can replace an earlier backup.
    if (receipts < 0)
        return not_written("the ledger holds no receipts table: it is no receipt ledger");
    return Outcome<long long, LedgerError>::success(receipts);
}

}  // namespace

Outcome<std::string, LedgerError> parse_backup_arguments(
    const std::vector<std::string>& arguments) {
    using Result = Outcome<std::string, LedgerError>;
    if (arguments.size() != 1) return Result::failure(LedgerError::bad_arguments, USAGE);
    if (arguments[0].empty())
        return Result::failure(LedgerError::bad_arguments, std::string("FILE is empty; ") + USAGE);
    return Result::success(arguments[0]);
}

Outcome<long long, LedgerError> backup_ledger(const std::string& ledger_path,
                                              const std::string& file) {
    if (names_the_ledger(ledger_path, file))
        return not_written(file + " is the ledger itself or one of its files; name another file");
    // Read-write without creating: a missing ledger is an error, never a new empty file; the
    // write-ahead journal's index needs the write access.
    Connection source = connection(ledger_path, SQLITE_OPEN_READWRITE);
    if (!source || sqlite3_errcode(source.get()) != SQLITE_OK)
        return not_written(ledger_path + ": cannot open the ledger: " + message_of(source.get()));
    // Waits up to a second for a lock held by the running program instead of failing at once.
    sqlite3_busy_timeout(source.get(), 1000);

    const fs::path target(file);
    // The same directory means the same file system, where rename replaces the target in one step.
    // mkstemp overwrites the six X's in place, so the string must be writable.
    std::string passing =
        (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    const int made = ::mkstemp(passing.data());  // owner-only, as the ledger
    if (made < 0) return not_written(file + ": " + std::strerror(errno));
    ::close(made);
    // The copy's connection is closed when copy_into returns, so the rename below moves a finished
    // file.
    auto copied = copy_into(source.get(), passing);
    if (copied.ok() && ::rename(passing.c_str(), file.c_str()) != 0)
        copied = not_written(file + ": " + std::strerror(errno));
    // Whichever step failed, copy or rename, the partial file is removed and an existing target
    // keeps its old content.
    if (!copied.ok()) ::unlink(passing.c_str());
    return copied;
}

int run_backup(const std::string& ledger_path, const std::string& file, std::ostream& errors) {
    const auto copied = backup_ledger(ledger_path, file);
    if (!copied.ok()) {
        errors << "lanhe-monitor: " << gbk_to_utf8(copied.error()) << "\n";
        return 1;
    }
    // The success line goes to the same stream as the errors.
    errors << copied.value() << " receipts backed up from " << ledger_path << " to " << file
           << "\n";
    return 0;
}

}  // namespace lanhe
