#pragma once
// The receipt ledger: every receipt kept in one SQLite file, so that today's list and total
// survive a restart and earlier days can be exported. A receipt the file cannot take (folder
// not writable, disk full or past the size limit, file locked or damaged, another program on
// the file) is kept in memory and written on a later try, so that none is lost; the same key
// is never taken twice. A file moved, deleted or replaced while the ledger has it open is
// noticed before the next write: the ledger opens the file the path names and writes into it
// what the old one held.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "ledger/business_day.h"
#include "ledger/ledger_error.h"
#include "ledger/ledger_file.h"
#include "ledger/ledger_lock.h"
#include "ledger/ledger_receipt.h"
#include "ledger/owed_row.h"
#include "ledger/unwatched_period.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace lanhe {

struct LedgerOptions {
    std::string path;                    // file-system encoding
    std::chrono::minutes day_starts{0};  // the business day starts this long after midnight
    std::chrono::milliseconds busy_timeout{1000};  // waiting for another program's lock
    // Only for reading (the export): the file is never made, moved aside or written.
    bool read_only = false;
    bool owes_chain = false;  // a till of a chain: every receipt and span goes to the outbox
    // Held by this ledger alone (the lock beside the file): the program that watches writes
    // its mark there, which a second one must not share. Readers leave it false.
    bool exclusive = false;
};

enum class RecordStatus {
    recorded,   // written to the file
    duplicate,  // its key was taken before, by this process or an earlier one
    pending,    // not written: kept in memory until the file takes it; see `error`
};

struct RecordResult {
    RecordStatus status = RecordStatus::pending;
    LedgerReceipt receipt;  // with number, day, clock text and fen filled in
    Text error;             // why it is pending (GBK)
};

struct DayTotal {
    Day day;
    int count = 0;
    std::int64_t fen = 0;  // receipts whose amount could not be read add nothing
};

// Safe to call from several threads (the monitor records, the window reads the history): one
// call at a time goes to the file.
class Ledger {
public:
    // Opens (or makes) the file at once; a failure leaves the ledger working from memory
    // with `problem()` saying why. The clock and the zone outlive the ledger.
    Ledger(LedgerOptions options, const Clock& clock, const LocalZone& zone);

    // Takes a new receipt: its key checked, its number given, written to the file before the
    // caller lists or announces it. Receipts pending from before are written first.
    RecordResult record(LedgerReceipt receipt);
    // Takes the receipts of one sync reply in one transaction, so that a reply the service
    // handed over is kept whole or, while the file fails, pending whole; one result each, in
    // their order. A key that comes twice in them is taken once.
    std::vector<RecordResult> record_all(std::vector<LedgerReceipt> receipts);
    // Writes the pending receipts once the file works again (reopening it); how many were
    // written, those already there not counted.
    Outcome<int, LedgerError> retry();
    // Whether a receipt with this key was taken: in the file or pending.
    bool is_known(const Text& key);

    // From now on every trouble of the file, each receipt held in memory and each retry's
    // outcome go to `log` (which outlives the ledger's use); the state of now first.
    void set_log(Log* log);
    // At a clean end: the journal's rows moved into the file itself, the file closed and its
    // lock let go (a later call opens and locks it again). The failure says why the journal
    // still holds rows.
    Done<LedgerError> close();

    // Empty while receipts are kept; else why not (GBK), for the window.
    Text problem() const;
    // What the shop should know of the file although receipts are kept: it was moved or
    // replaced under the program and written anew (GBK); empty when nothing happened.
    Text notice() const;
    std::size_t pending_count() const;
    // Where a damaged file was moved, when one was; empty otherwise.
    std::string moved_aside() const;

    // The business day of now, and its receipts in number order, pending ones included.
    Day today() const;
    Outcome<std::vector<LedgerReceipt>, LedgerError> today_receipts();
    // Receipts of the business days from `from` to `to` (both included), by day and number.
    Outcome<std::vector<LedgerReceipt>, LedgerError> receipts_between(Day from, Day to);
    // The count and sum of each of those days that has receipts.
    Outcome<std::vector<DayTotal>, LedgerError> totals_between(Day from, Day to);
    // The number the next receipt of today gets.
    int next_number();

    // The spans in which the program did not watch. At most one is open at a time: from the
    // loss of the session or the program's end to the next sign-in.
    // Opens one from `at` unless one is open already (true when this call opened it); the
    // program is no longer marked as watching.
    Outcome<bool, LedgerError> begin_unwatched(UnwatchedCause cause,
                                               std::chrono::system_clock::time_point at);
    // At a sign-in: closes the open span at `at` (true when one was open) and marks the
    // program as watching.
    Outcome<bool, LedgerError> end_unwatched(std::chrono::system_clock::time_point at);
    // While signed in, now and then: the program still watches at `at`.
    Outcome<bool, LedgerError> keep_watching(std::chrono::system_clock::time_point at);
    // At start: a process that was watching and ended without a word left its mark; a span
    // is opened from its last sign of life. The span open now, if any.
    Outcome<std::optional<UnwatchedPeriod>, LedgerError> recover_unwatched();
    // The spans that overlap the business days `from` to `to`, by start.
    Outcome<std::vector<UnwatchedPeriod>, LedgerError> unwatched_between(Day from, Day to);

    // The zone that places receipts in business days and local times.
    const LocalZone& zone() const { return zone_; }

    // The chain's outbox, oldest first: at most `limit` rows the head office has yet to get.
    Outcome<std::vector<OwedRow>, LedgerError> owed(std::size_t limit);
    // Removes the rows the head office has taken.
    Done<LedgerError> settle(const std::vector<std::int64_t>& ids);
    Outcome<OwedSummary, LedgerError> owed_summary();
    // Told each time a row is owed, with the ledger's lock held (so it must not call the
    // ledger) and before the commit: a reader it wakes waits for the lock, then finds the row.
    void on_owed(std::function<void()> hook);

    // A ceiling on the file's size in pages (0: none); a full disk in tests.
    void limit_size(std::int64_t pages);

private:
    bool ensure_open();
    bool hold_lock();
    void follow_moved_file();
    void carry_over_moved();
    void set_problem(Failure<LedgerError> problem);
    Failure<LedgerError> problem_failure() const { return {problem_code_, problem_}; }
    void tell(const Text& text) const;
    void tell_held(const LedgerReceipt& receipt) const;
    void tell_retried(std::size_t held, int written);
    void tell_retry_failed(std::size_t held) const;
    Outcome<std::vector<LedgerReceipt>, LedgerError> between(Day from, Day to);
    void fail(int code, const std::string& message);
    void write_pending(SQLite::Database& db);
    // Every receipt goes into the file through this one statement, prepared anew or, for a
    // whole reply, once.
    bool insert(SQLite::Database& db, const LedgerReceipt& receipt);
    bool insert(SQLite::Statement& statement, const LedgerReceipt& receipt);
    // Whether the file has the receipt's key, or the key an earlier version gave it.
    bool in_file(SQLite::Database& db, const LedgerReceipt& receipt);
    bool in_file(SQLite::Statement& known, const LedgerReceipt& receipt);
    bool write_new(std::vector<RecordResult>& results);
    int stored_max_number(SQLite::Database& db, Day day);
    int give_number(Day day);
    void take_new(LedgerReceipt& receipt);
    std::vector<LedgerReceipt> read_between(SQLite::Database& db, Day from, Day to);
    std::chrono::system_clock::time_point day_begins(Day day) const;
    UnwatchedPeriod placed(UnwatchedPeriod period) const;
    void owe(SQLite::Database& db, const char* column, std::int64_t id);
    void owe_open_periods(SQLite::Database& db);
    template <class Work>
    auto in_transaction(Work work)
        -> Outcome<decltype(work(std::declval<SQLite::Database&>())), LedgerError>;

    mutable std::mutex mutex_;
    LedgerOptions options_;
    const Clock& clock_;
    const LocalZone& zone_;
    LedgerLock lock_;
    LedgerDatabase db_;
    // What the file held when it was found moved, until it is written into the new one.
    LedgerDatabase moved_copy_;
    Log* log_ = nullptr;
    Text problem_;
    LedgerError problem_code_ = LedgerError::file_fault;
    Text problem_told_;
    Text notice_;
    std::string moved_aside_;
    std::int64_t size_limit_ = 0;
    std::vector<LedgerReceipt> pending_;
    std::unordered_set<Text> keys_taken_;       // this process's, the file's checked on demand
    std::map<std::string, int> numbers_given_;  // highest number given, by day text
    std::function<void()> owed_hook_;
};

}  // namespace lanhe
