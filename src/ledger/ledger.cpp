/*
 * Keeps receipts in a SQLite file and falls back to memory when the file fails. A new receipt is
 * checked against the keys taken, then numbered and inserted in one transaction; if that fails, it
 * is numbered from memory and waits in pending_ for a later write. Public calls that touch shared
 * state lock mutex_ once and use private methods that expect it held. They reach the file through
 * ensure_open(), and a SQLite exception goes to fail(), which notes the problem and closes the
 * file. Reads of receipts and totals merge the file's rows with pending_.
 */
#include "ledger/ledger.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "ledger/amount_fen.h"
#include "ledger/ledger_faults.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

// The placeholders follow the order of the binds in insert(). A key already in the file changes no
// row and raises no error, which is how insert() can tell a repeat from a new receipt.
const char* const INSERT_SQL =
    "INSERT INTO receipts (dedup_key, business_day, number, amount, fen, time_text, remark,"
    " match_code, arrived_utc_ms, arrived_clock, user_name, nickname, sender_unverified)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (dedup_key) DO NOTHING";

const char* const KNOWN_SQL = "SELECT 1 FROM receipts WHERE dedup_key IN (?, ?)";

// receipt_from_row reads these columns by position, so the two change together. BETWEEN compares
// day texts and includes both ends, which relies on the texts sorting as the days do.
const char* const SELECT_SQL =
    "SELECT dedup_key, business_day, number, amount, fen, time_text, remark, match_code,"
    " arrived_utc_ms, arrived_clock, user_name, nickname, sender_unverified FROM receipts"
    " WHERE business_day BETWEEN ? AND ? ORDER BY business_day, number, id";

// sum() skips receipts without fen and is null when a day has no other kind; coalesce turns that
// into 0, while count(*) still counts them.
const char* const TOTALS_SQL =
    "SELECT business_day, count(*), coalesce(sum(fen), 0) FROM receipts"
    " WHERE business_day BETWEEN ? AND ? GROUP BY business_day ORDER BY business_day";

// The file holds UTF-8 and the program GBK; read_text is the way back.
std::string stored(const Text& text) {
    return gbk_to_utf8(text);
}

Text read_text(const SQLite::Column& column) {
    return utf8_to_gbk(column.getString());
}

// A day text that does not parse gives a default Day, so one odd row does not stop a whole read.
Day day_of_text(const std::string& text) {
    const auto day = parse_day(text);
    return day.ok() ? day.value() : Day{};
}

// Includes both ends, as BETWEEN does in the queries, so pending receipts are chosen by the same
// rule as stored ones.
bool in_range(Day day, Day from, Day to) {
    return sys_days(day) >= sys_days(from) && sys_days(day) <= sys_days(to);
}

bool shown_before(const LedgerReceipt& a, const LedgerReceipt& b) {
    if (a.day != b.day) return sys_days(a.day) < sys_days(b.day);
    if (a.number != b.number) return a.number < b.number;
    return a.arrived < b.arrived;
}

// Expects a row of SELECT_SQL that has already been stepped to.
LedgerReceipt receipt_from_row(SQLite::Statement& row) {
    LedgerReceipt receipt;
    const SQLite::Column key = row.getColumn(0);
    // The key is taken as raw bytes with its length, without the text conversion, so that it
    // equals the key that was bound.
    receipt.key.assign(static_cast<const char*>(key.getBlob()), key.getBytes());
    receipt.day = day_of_text(row.getColumn(1).getString());
    receipt.number = row.getColumn(2).getInt();
    receipt.amount = read_text(row.getColumn(3));
    // A null stays an empty fen, which keeps an unreadable amount apart from an amount of 0.
    if (!row.getColumn(4).isNull()) receipt.fen = row.getColumn(4).getInt64();
    receipt.time_text = read_text(row.getColumn(5));
    receipt.remark = read_text(row.getColumn(6));
    receipt.match_code = read_text(row.getColumn(7));
    receipt.arrived = system_clock::time_point(milliseconds(row.getColumn(8).getInt64()));
    receipt.clock_text = row.getColumn(9).getString();
    receipt.user_name = read_text(row.getColumn(10));
    receipt.nickname = read_text(row.getColumn(11));
    receipt.sender_unverified = row.getColumn(12).getInt() != 0;
    return receipt;
}

// Undoes an open transaction after a failure; the failure itself is what gets reported.
void roll_back(SQLite::Database& db) {
    try {
        // SQLite ends the transaction itself after some errors; autocommit is then on again, and a
        // ROLLBACK would only fail in its turn.
        if (!db.getHandle() || sqlite3_get_autocommit(db.getHandle())) return;
        db.exec("ROLLBACK");
    } catch (const SQLite::Exception&) {}
}

// The file as it is, for reading only.
Outcome<OpenedLedger, LedgerError> open_for_reading(const LedgerOptions& options) {
    // A read-only open fails on a file that does not exist instead of making one.
    try {
        auto db = std::make_unique<SQLite::Database>(
            options.path, SQLite::OPEN_READONLY, static_cast<int>(options.busy_timeout.count()));
        return Outcome<OpenedLedger, LedgerError>::success({std::move(db), {}});
    } catch (const SQLite::Exception& error) {
        return ledger_fault(error.getErrorCode(), error.what());
    }
}

}  // namespace

Ledger::Ledger(LedgerOptions options, const Clock& clock, const LocalZone& zone)
    : options_(std::move(options)), clock_(clock), zone_(zone) {
    // Tried at once so that problem() can tell of trouble before the first receipt; after a
    // failure db_ stays empty and later calls try again.
    ensure_open();
}

// Makes db_ usable or returns false with the file not open. The order matters: a moved file is
// dealt with first, the lock is held before the file is opened, and the limit and the moved rows
// follow on the new connection.
bool Ledger::ensure_open() {
    if (db_ && ledger_file_moved(*db_)) follow_moved_file();
    if (db_) return true;
    if (!hold_lock()) return false;
    auto opened =
        options_.read_only
            ? open_for_reading(options_)
            : open_ledger_file({options_.path, options_.busy_timeout, clock_.system_now(), &zone_});
    if (!opened.ok()) {
        set_problem(opened.as_failure());
        return false;
    }
    db_ = std::move(opened.value().db);
    if (!opened.value().moved_aside.empty()) {
        moved_aside_ = opened.value().moved_aside;
        tell(moved_aside_text(moved_aside_));
    }
    try {
        // The page limit belongs to the connection, not the file, so each reopening has to set it
        // again.
        if (size_limit_ > 0) db_->exec("PRAGMA max_page_count = " + std::to_string(size_limit_));
        carry_over_moved();
        // A receipt that cannot be written later today still numbers on from the file.
        int& given = numbers_given_[day_text(today())];
        given = std::max(given, stored_max_number(*db_, today()));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return false;
    }
    // With receipts still pending the problem stays noted even though the file is open;
    // write_new() then keeps queueing new ones behind them until retry() has written them.
    if (pending_.empty()) problem_.clear();
    return true;
}

// Callers let the exception leave their try block first, so their statements are gone before the
// database is closed here.
void Ledger::fail(int code, const std::string& message) {
    // A file-size limit (ulimit -f) is a write error like a full disk, told as what it is.
    const int primary = code & 0xFF;
    // The low byte of an extended code is its primary code: 778, a failed write, & 0xFF is 10,
    // SQLITE_IOERR.
    const bool too_big =
        (primary == SQLITE_IOERR || primary == SQLITE_FULL) && at_file_size_limit(options_.path);
    set_problem(too_big ? size_limit_fault() : ledger_fault(code, message));
    // Reopened on the next try: a damaged file is then found and moved aside.
    if (db_) roll_back(*db_);
    db_.reset();
}

// Fills in what follows from the arrival and the amount; the number comes later, once the key
// proves new.
void Ledger::take_new(LedgerReceipt& receipt) {
    receipt.day = business_day(receipt.arrived, zone_, options_.day_starts);
    receipt.clock_text = local_clock_text(receipt.arrived, zone_);
    receipt.fen = amount_to_fen(receipt.amount);
    // The file keeps whole milliseconds, so the finer part is dropped here and a receipt reads
    // back with the same arrival it had in memory.
    receipt.arrived = time_point_cast<milliseconds>(receipt.arrived);
}

int Ledger::stored_max_number(SQLite::Database& db, Day day) {
    SQLite::Statement query(db,
                            "SELECT coalesce(max(number), 0) FROM receipts WHERE business_day = ?");
    query.bind(1, day_text(day));
    // An aggregate without GROUP BY gives one row even for a day without receipts, with 0 from
    // coalesce, so the step's result needs no check.
    query.executeStep();
    return query.getColumn(0).getInt();
}

// Numbers a receipt from memory alone, for when the file cannot be asked. A day not seen yet
// starts from 0, so its first number is 1.
int Ledger::give_number(Day day) {
    return ++numbers_given_[day_text(day)];
}

bool Ledger::insert(SQLite::Database& db, const LedgerReceipt& receipt) {
    SQLite::Statement statement(db, INSERT_SQL);
    return insert(statement, receipt);
}

bool Ledger::insert(SQLite::Statement& statement, const LedgerReceipt& receipt) {
    statement.reset();
    // reset() keeps old bindings. Without this line a receipt with no fen, whose parameter 5 is
    // left unbound, would be stored with the fen of the receipt before it.
    statement.clearBindings();
    statement.bind(1, receipt.key.data(), static_cast<int>(receipt.key.size()));
    statement.bind(2, day_text(receipt.day));
    statement.bind(3, receipt.number);
    statement.bind(4, stored(receipt.amount));
    if (receipt.fen) statement.bind(5, static_cast<std::int64_t>(*receipt.fen));
    statement.bind(6, stored(receipt.time_text));
    statement.bind(7, stored(receipt.remark));
    statement.bind(8, stored(receipt.match_code));
    statement.bind(9, static_cast<std::int64_t>(
                          duration_cast<milliseconds>(receipt.arrived.time_since_epoch()).count()));
    statement.bind(10, receipt.clock_text);
    statement.bind(11, stored(receipt.user_name));
    statement.bind(12, stored(receipt.nickname));
    statement.bind(13, receipt.sender_unverified ? 1 : 0);
    // Every statement here is prepared on the open file: its new row is owed from there.
    const bool inserted = statement.exec() > 0;
    // Asked only after a real insert: after a conflict the last row id would still be that of an
    // earlier row. Being in the caller's transaction, the receipt and what it owes are kept or
    // undone together.
    if (inserted) owe(*db_, "receipt_id", db_->getLastInsertRowid());
    return inserted;
}

// Pending receipts keep the numbers they were given while held; one whose key the file already has
// is passed over.
void Ledger::write_pending(SQLite::Database& db) {
    for (const LedgerReceipt& receipt : pending_) insert(db, receipt);
}

RecordResult Ledger::record(LedgerReceipt receipt) {
    std::vector<LedgerReceipt> one;
    one.push_back(std::move(receipt));
    return std::move(record_all(std::move(one)).front());
}

bool Ledger::in_file(SQLite::Database& db, const LedgerReceipt& receipt) {
    SQLite::Statement known(db, KNOWN_SQL);
    return in_file(known, receipt);
}

bool Ledger::in_file(SQLite::Statement& known, const LedgerReceipt& receipt) {
    known.reset();
    // Without an earlier key the same key fills both places, so the query needs no second form.
    const Text& earlier = receipt.earlier_key.empty() ? receipt.key : receipt.earlier_key;
    known.bind(1, receipt.key.data(), static_cast<int>(receipt.key.size()));
    known.bind(2, earlier.data(), static_cast<int>(earlier.size()));
    return known.executeStep();
}

// The receipts not taken before, in one transaction with those pending from before; false
// when the file failed, and nothing of the transaction stays.
bool Ledger::write_new(std::vector<RecordResult>& results) {
    // While a problem is noted the file is not tried for new receipts; they are held in memory
    // until the problem is cleared.
    if (!problem_.empty() || !ensure_open()) return false;
    // Numbers are handed out in this copy and merged back after the commit, so a rollback uses
    // none up.
    std::map<std::string, int> given = numbers_given_;
    try {
        // Takes the write lock at the start, so no other program can add a receipt between reading
        // the highest number and inserting the next.
        db_->exec("BEGIN IMMEDIATE");
        // Kept even when the commit fails, so that a pending receipt numbers on from the file.
        std::set<Text> days;
        for (const RecordResult& result : results) {
            const Text day = day_text(result.receipt.day);
            if (!days.insert(day).second) continue;
            numbers_given_[day] =
                std::max(numbers_given_[day], stored_max_number(*db_, result.receipt.day));
        }
        write_pending(*db_);
        SQLite::Statement known(*db_, KNOWN_SQL);
        SQLite::Statement insert_statement(*db_, INSERT_SQL);
        for (RecordResult& result : results) {
            if (result.status != RecordStatus::pending) continue;
            // Asked inside the transaction, so it also sees the pending rows just written. A
            // duplicate leaves before a number is given and so makes no gap.
            if (in_file(known, result.receipt)) {
                result.status = RecordStatus::duplicate;
                continue;
            }
            const Text day = day_text(result.receipt.day);
            int& number = given[day];
            // With 7 given in memory and 9 in the file, numbers_given_ was raised to 9 above, so
            // this receipt gets 10 and the next one 11.
            number = std::max(number, numbers_given_[day]);
            result.receipt.number = ++number;
            insert(insert_statement, result.receipt);
            result.status = RecordStatus::recorded;
        }
        db_->exec("COMMIT");
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        // The rollback took these rows out again, so they go back to pending for record_all() to
        // hold; duplicates stay duplicates.
        for (RecordResult& result : results)
            if (result.status == RecordStatus::recorded) result.status = RecordStatus::pending;
        return false;
    }
    // Only now is the commit certain; clearing earlier would lose the held receipts if it failed.
    pending_.clear();
    for (const auto& [day, number] : given)
        numbers_given_[day] = std::max(numbers_given_[day], number);
    // Duplicates are entered too, so their next repeat is recognised without asking the file.
    for (const RecordResult& result : results) keys_taken_.insert(result.receipt.key);
    return true;
}

std::vector<RecordResult> Ledger::record_all(std::vector<LedgerReceipt> receipts) {
    const std::lock_guard hold(mutex_);
    std::vector<RecordResult> results;
    std::unordered_set<Text> in_reply;
    for (LedgerReceipt& receipt : receipts) {
        take_new(receipt);
        // A key counts as taken if this process took it before or it came earlier in the same
        // reply; duplicates against the file are found in write_new().
        const bool taken =
            keys_taken_.contains(receipt.key) || !in_reply.insert(receipt.key).second;
        results.push_back(
            {taken ? RecordStatus::duplicate : RecordStatus::pending, std::move(receipt), {}});
    }
    if (write_new(results)) return results;
    // The file did not take them: each gets its number from memory, and its key is marked as taken
    // so that a repeat is not held twice.
    for (RecordResult& result : results) {
        if (result.status != RecordStatus::pending) continue;
        result.receipt.number = give_number(result.receipt.day);
        result.error = problem_;
        keys_taken_.insert(result.receipt.key);
        pending_.push_back(result.receipt);
        tell_held(result.receipt);
    }
    return results;
}

Outcome<int, LedgerError> Ledger::retry() {
    const std::lock_guard hold(mutex_);
    // A noted problem with nothing pending still goes on: the empty transaction below shows
    // whether the file can be written again.
    if (pending_.empty() && problem_.empty()) return Outcome<int, LedgerError>::success(0);
    const std::size_t held = pending_.size();
    if (!ensure_open()) {
        tell_retry_failed(held);
        return problem_failure();
    }
    try {
        db_->exec("BEGIN IMMEDIATE");
        int written = 0;
        // Counts only rows really added: with three held and one already in the file, this gives
        // 2.
        for (const LedgerReceipt& receipt : pending_) written += insert(*db_, receipt) ? 1 : 0;
        db_->exec("COMMIT");
        pending_.clear();
        // Lets write_new() use the file again.
        problem_.clear();
        tell_retried(held, written);
        return Outcome<int, LedgerError>::success(written);
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        tell_retry_failed(held);
        return problem_failure();
    }
}

// False also when the file cannot be read; keys this process took, pending ones included, are
// found without it.
bool Ledger::is_known(const Text& key) {
    const std::lock_guard hold(mutex_);
    if (keys_taken_.contains(key)) return true;
    if (!ensure_open()) return false;
    try {
        // With only the key set and earlier_key empty, the lookup is for this one key.
        LedgerReceipt receipt;
        receipt.key = key;
        return in_file(*db_, receipt);
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return false;
    }
}

Text Ledger::problem() const {
    const std::lock_guard hold(mutex_);
    return problem_;
}

std::size_t Ledger::pending_count() const {
    const std::lock_guard hold(mutex_);
    return pending_.size();
}

std::string Ledger::moved_aside() const {
    const std::lock_guard hold(mutex_);
    return moved_aside_;
}

// Takes no lock: methods that already hold mutex_ call it, and locking a std::mutex twice in one
// thread is not allowed. It reads only the clock, the zone and the options.
Day Ledger::today() const {
    return business_day(clock_.system_now(), zone_, options_.day_starts);
}

Outcome<std::vector<LedgerReceipt>, LedgerError> Ledger::today_receipts() {
    const std::lock_guard hold(mutex_);
    const Day day = today();
    // Uses between() rather than receipts_between(), which would lock again. The day is read once,
    // so both ends agree even at the day's change.
    return between(day, day);
}

std::vector<LedgerReceipt> Ledger::read_between(SQLite::Database& db, Day from, Day to) {
    std::vector<LedgerReceipt> receipts;
    SQLite::Statement rows(db, SELECT_SQL);
    rows.bind(1, day_text(from));
    rows.bind(2, day_text(to));
    while (rows.executeStep()) {
        receipts.push_back(receipt_from_row(rows));
        int& given = numbers_given_[day_text(receipts.back().day)];
        // Remembers the highest number seen, so that a receipt held after a later file failure
        // numbers on from it.
        given = std::max(given, receipts.back().number);
    }
    return receipts;
}

Outcome<std::vector<LedgerReceipt>, LedgerError> Ledger::receipts_between(Day from, Day to) {
    const std::lock_guard hold(mutex_);
    return between(from, to);
}

Outcome<std::vector<LedgerReceipt>, LedgerError> Ledger::between(Day from, Day to) {
    using Result = Outcome<std::vector<LedgerReceipt>, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        std::vector<LedgerReceipt> receipts = read_between(*db_, from, to);
        for (const LedgerReceipt& receipt : pending_)
            if (in_range(receipt.day, from, to)) receipts.push_back(receipt);
        // Pending receipts were added at the end; sorting puts them in their places by day, number
        // and arrival.
        std::stable_sort(receipts.begin(), receipts.end(), shown_before);
        return Result::success(std::move(receipts));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

Outcome<std::vector<DayTotal>, LedgerError> Ledger::totals_between(Day from, Day to) {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<std::vector<DayTotal>, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        // Keyed by day text, so the days come out in order and pending receipts find the total of
        // their day; a day without receipts has no entry.
        std::map<std::string, DayTotal> totals;
        SQLite::Statement rows(*db_, TOTALS_SQL);
        rows.bind(1, day_text(from));
        rows.bind(2, day_text(to));
        while (rows.executeStep()) {
            const std::string day = rows.getColumn(0).getString();
            totals[day] = {day_of_text(day), rows.getColumn(1).getInt(),
                           rows.getColumn(2).getInt64()};
        }
        for (const LedgerReceipt& receipt : pending_) {
            if (!in_range(receipt.day, from, to)) continue;
            // Starts at zero when the file has nothing for that day, hence the day set next. With
            // 2 receipts of 3000 fen in the file, pending ones of 500 fen and of no readable
            // amount make it 4 receipts and 3500 fen.
            DayTotal& total = totals[day_text(receipt.day)];
            total.day = receipt.day;
            ++total.count;
            total.fen += receipt.fen.value_or(0);
        }
        std::vector<DayTotal> result;
        for (const auto& entry : totals) result.push_back(entry.second);
        return Result::success(std::move(result));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

// Foretells the number without reserving it. With 4 given in memory and 6 in the file the answer
// is 7; while a problem is noted, memory alone decides, as it does for held receipts.
int Ledger::next_number() {
    const std::lock_guard hold(mutex_);
    const Day day = today();
    int highest = numbers_given_[day_text(day)];
    if (problem_.empty() && ensure_open()) {
        try {
            highest = std::max(highest, stored_max_number(*db_, day));
        } catch (const SQLite::Exception& error) {
            fail(error.getErrorCode(), error.what());
        }
    }
    return highest + 1;
}

void Ledger::limit_size(std::int64_t pages) {
    const std::lock_guard hold(mutex_);
    // Kept even when the file is closed, since ensure_open() applies it at the next opening.
    size_limit_ = pages;
    if (!db_) return;
    try {
        // 0 would mean "as small as now"; the largest count lifts the ceiling.
        db_->exec("PRAGMA max_page_count = " + std::to_string(pages > 0 ? pages : 4294967294LL));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
    }
}

}  // namespace lanhe
