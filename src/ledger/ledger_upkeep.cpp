// The ledger's file kept in order: the lock beside it, a file moved under the program, the
// clean end, and the log of every trouble.
#include <SQLiteCpp/Exception.h>

#include "ledger/ledger.h"
#include "ledger/ledger_faults.h"
#include "platform/file_names.h"

namespace lanhe {

void Ledger::set_log(Log* log) {
    const std::lock_guard hold(mutex_);
    log_ = log;
    if (!problem_.empty())
        tell(problem_);
    else
        tell("the ledger " + text_from_file_name(options_.path) + " keeps the receipts");
    problem_told_ = problem_;
}

Done<LedgerError> Ledger::close() {
    const std::lock_guard hold(mutex_);
    const bool was_open = db_ != nullptr;
    auto closed = checkpoint_and_close(db_);
    lock_ = LedgerLock();
    if (!closed.ok())
        tell("the ledger's journal could not be moved into the file at the end: " + closed.error());
    else if (was_open)
        tell("the ledger " + text_from_file_name(options_.path) + " closed, its journal emptied");
    return closed;
}

Text Ledger::notice() const {
    const std::lock_guard hold(mutex_);
    return notice_;
}

bool Ledger::hold_lock() {
    if (!options_.exclusive || lock_.held()) return true;
    const auto folder = make_ledger_folder(options_.path);
    if (!folder.ok()) {
        set_problem(folder.as_failure());
        return false;
    }
    auto taken = LedgerLock::take(options_.path, options_.busy_timeout);
    if (!taken.ok()) {
        set_problem(taken.as_failure());
        return false;
    }
    lock_ = std::move(taken.value());
    return true;
}

// The connection still reads what the file held (a deleted file lives on while it is open):
// a copy of it is taken before the connection closes, and written into the file the path
// names once that opens.
void Ledger::follow_moved_file() {
    notice_ = moved_under_program_text(options_.path);
    tell("the ledger " + text_from_file_name(options_.path) +
         " was moved, deleted or replaced while open; it is opened again there");
    try {
        if (!moved_copy_) moved_copy_ = copy_in_memory(*db_);
    } catch (const SQLite::Exception& error) {
        tell("the receipts of the moved file could not be copied: " +
             ledger_fault(error.getErrorCode(), error.what()).why);
    }
    close_moved(db_, options_.path, file_stamp(clock_.system_now(), zone_));
    // Gone with the file's folder, the lock is taken anew where another program would look.
    if (lock_.held() && !lock_.names_its_file()) lock_ = LedgerLock();
}

void Ledger::carry_over_moved() {
    if (!moved_copy_) return;
    const int written = carry_over_receipts(*moved_copy_, *db_);
    moved_copy_.reset();
    tell(std::to_string(written) + " receipts of the moved file written into " +
         text_from_file_name(options_.path));
}

// A trouble is logged when it begins or changes, not at every try while it lasts.
void Ledger::set_problem(Failure<LedgerError> problem) {
    problem_ = std::move(problem.why);
    problem_code_ = problem.code;
    if (problem_ == problem_told_) return;
    problem_told_ = problem_;
    tell(problem_);
}

void Ledger::tell(const Text& text) const {
    if (log_) log_->line("ledger", text);
}

void Ledger::tell_held(const LedgerReceipt& receipt) const {
    tell("receipt No. " + std::to_string(receipt.number) + " of " + day_text(receipt.day) + " (" +
         receipt.amount + ", " + receipt.match_code + ") held in memory, " +
         std::to_string(pending_.size()) + " in all: " + problem_);
}

void Ledger::tell_retried(std::size_t held, int written) {
    problem_told_.clear();
    if (held == 0) {
        tell("the ledger works again");
        return;
    }
    tell("retry: the " + std::to_string(held) + " receipts held in memory are in the file now (" +
         std::to_string(written) + " written, the rest were there already)");
}

void Ledger::tell_retry_failed(std::size_t held) const {
    tell("retry failed, " + std::to_string(held) + " receipts still held in memory: " + problem_);
}

}  // namespace lanhe
