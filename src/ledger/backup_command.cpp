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
#include "ledger/ledger_file_system.h"
#include "ledger/sqlite_engine.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

const char* const USAGE = "usage: lanhe-monitor --backup FILE";

Failure<LedgerError> not_written(const std::string& why) {
    return {LedgerError::not_written, utf8_to_gbk(why)};
}

// The ledger itself, or one of the files that go with it: a copy over it would destroy it.
bool names_the_ledger(const std::string& ledger_path, const std::string& file) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(file, error);
    for (const char* companion : {"", "-wal", "-shm", ".lock"})
        if (fs::weakly_canonical(ledger_path + companion, error) == target) return true;
    return false;
}

// How many receipts the copy holds; -1 when it is no ledger.
long long receipt_count(sqlite::Database& db) {
    try {
        return db.query_integer("SELECT count(*) FROM receipts");
    } catch (const sqlite::Error&) {
        return -1;
    }
}

// The copy as a file of its own: rollback journal, so that no -wal beside it is needed.
Outcome<long long, LedgerError> copy_into(sqlite::Database& source, sqlite::Database& target) {
    const int code = copy_database(source, target);
    if (code != SQLITE_OK)
        return not_written("the copy failed: " + target.code_text(code) + " (" +
                           target.error_message() + ")");
    try {
        target.exec("PRAGMA journal_mode = DELETE");
    } catch (const sqlite::Error& error) {
        return not_written(std::string("the copy failed: ") + error.what());
    }
    const long long receipts = receipt_count(target);
    if (receipts < 0)
        return not_written("the ledger holds no receipts table: it is no receipt ledger");
    return Outcome<long long, LedgerError>::success(receipts);
}

Outcome<long long, LedgerError> copy_into(sqlite::Database& source, const std::string& passing) {
    try {
        sqlite::Database target(passing, sqlite::Access::read_write);
        return copy_into(source, target);
    } catch (const sqlite::Error& error) {
        return not_written(passing + ": " + error.what());
    }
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
    std::unique_ptr<sqlite::Database> source;
    try {
        source = std::make_unique<sqlite::Database>(ledger_path, sqlite::Access::read_write,
                                                    std::chrono::milliseconds(1000));
    } catch (const sqlite::Error& error) {
        return not_written(ledger_path + ": cannot open the ledger: " + error.what());
    }

    const fs::path target(file);
    std::string passing =
        (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    const int made = ::mkstemp(passing.data());  // owner-only, as the ledger
    if (made < 0) return not_written(file + ": " + std::strerror(errno));
    ::close(made);
    auto copied = copy_into(*source, passing);
    if (copied.ok()) {
        if (const std::error_code error = rename_over(passing, file))
            copied = not_written(file + ": " + error.message());
    }
    if (!copied.ok()) ::unlink(passing.c_str());
    return copied;
}

int run_backup(const std::string& ledger_path, const std::string& file, std::ostream& errors) {
    const auto copied = backup_ledger(ledger_path, file);
    if (!copied.ok()) {
        errors << "lanhe-monitor: " << gbk_to_utf8(copied.error()) << "\n";
        return 1;
    }
    errors << copied.value() << " receipts backed up from " << ledger_path << " to " << file
           << "\n";
    return 0;
}

}  // namespace lanhe
