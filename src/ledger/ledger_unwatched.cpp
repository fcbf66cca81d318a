// The ledger's spans of unwatched time and the mark of a watching process.
#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

#include "ledger/ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

// Cuts off what is below a millisecond, so a time read back can be slightly earlier than the one
// given.
std::int64_t utc_ms(system_clock::time_point at) {
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

system_clock::time_point instant_of(std::int64_t ms) {
    return system_clock::time_point(milliseconds(ms));
}

bool period_open(SQLite::Database& db) {
    return db.execAndGet("SELECT count(*) FROM unwatched WHERE ended_utc_ms IS NULL").getInt() > 0;
}

// Leaves ended_utc_ms NULL, which is what marks a span as open throughout this code. The row id
// has to be read before owe() inserts into the outbox, as that insert changes the last row id.
std::int64_t insert_period(SQLite::Database& db, UnwatchedCause cause, std::int64_t start_ms) {
    SQLite::Statement insert(db,
                             "INSERT INTO unwatched (started_utc_ms, cause_code, cause_text)"
                             " VALUES (?, ?, ?)");
    insert.bind(1, start_ms);
    insert.bind(2, std::string(unwatched_cause_code(cause)));
    insert.bind(3, gbk_to_utf8(unwatched_cause_text(cause)));
    insert.exec();
    return db.getLastInsertRowid();
}

// The fixed id 1 makes REPLACE overwrite the mark, so repeated calls leave a single row.
void mark_watching(SQLite::Database& db, system_clock::time_point at) {
    SQLite::Statement mark(db, "INSERT OR REPLACE INTO watching (id, alive_utc_ms) VALUES (1, ?)");
    mark.bind(1, utc_ms(at));
    mark.exec();
}

// period_from_row reads these four by position; the order here and there must agree.
const char* const PERIOD_COLUMNS = "SELECT started_utc_ms, ended_utc_ms, cause_code, cause_text";

UnwatchedPeriod period_from_row(SQLite::Statement& row) {
    UnwatchedPeriod period;
    period.start = instant_of(row.getColumn(0).getInt64());
    if (!row.getColumn(1).isNull()) period.end = instant_of(row.getColumn(1).getInt64());
    period.cause = unwatched_cause_of_code(row.getColumn(2).getString());
    period.cause_text = utf8_to_gbk(row.getColumn(3).getString());
    return period;
}

}  // namespace

// Runs `work` in one write transaction of the file; a failure is the ledger's problem and the
// outcome's error.
template <class Work>
auto Ledger::in_transaction(Work work)
    -> Outcome<decltype(work(std::declval<SQLite::Database&>())), LedgerError> {
    using Result = Outcome<decltype(work(std::declval<SQLite::Database&>())), LedgerError>;
    // The caller holds mutex_. BEGIN IMMEDIATE takes the write lock before `work` reads, so no
    // other connection can write between a check such as period_open() and the insert that depends
    // on it. Statements local to `work` are finalized when it returns, before COMMIT.
    if (!ensure_open()) return problem_failure();
    try {
        db_->exec("BEGIN IMMEDIATE");
        auto value = work(*db_);
        db_->exec("COMMIT");
        return Result::success(std::move(value));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

// True when a new span was begun; false when one was open already, whose start and cause then stay
// as they were.
Outcome<bool, LedgerError> Ledger::begin_unwatched(UnwatchedCause cause,
                                                   system_clock::time_point at) {
    const std::lock_guard hold(mutex_);
    return in_transaction([&](SQLite::Database& db) {
        // The mark goes even if a span is open: left behind, it would make recover_unwatched()
        // take this ordered stop for a program that died.
        db.exec("DELETE FROM watching");
        if (period_open(db)) return false;
        owe(db, "unwatched_id", insert_period(db, cause, utc_ms(at)));
        return true;
    });
}

// Closes the open span and sets the mark of a watching process, which is written even when no span
// was open and the result is false.
Outcome<bool, LedgerError> Ledger::end_unwatched(system_clock::time_point at) {
    const std::lock_guard hold(mutex_);
    return in_transaction([&](SQLite::Database& db) {
        // A clock set back meanwhile gives no span that ends before it starts.
        SQLite::Statement close(db,
                                "UPDATE unwatched SET ended_utc_ms = max(started_utc_ms, ?)"
                                " WHERE ended_utc_ms IS NULL");
        // With a start of 5000 and a clock now at 3000, max() stores 5000: a span of no length.
        close.bind(1, utc_ms(at));
        // Must come before close.exec(): afterwards no row has a NULL end and nothing would be
        // found to queue. The outbox stores only the id, so owed() still reads the end written
        // next.
        owe_open_periods(db);
        const bool closed = close.exec() > 0;
        mark_watching(db, at);
        return closed;
    });
}

// Only updates, never creates the mark: once begin_unwatched() has removed it, this returns false
// and does not bring it back.
Outcome<bool, LedgerError> Ledger::keep_watching(system_clock::time_point at) {
    const std::lock_guard hold(mutex_);
    return in_transaction([&](SQLite::Database& db) {
        SQLite::Statement mark(db, "UPDATE watching SET alive_utc_ms = ? WHERE id = 1");
        mark.bind(1, utc_ms(at));
        return mark.exec() > 0;
    });
}

// For the start of the program. A mark still present means the last process ended without
// begin_unwatched(), so a span is opened from its last sign of life: alive at 10:00 and started
// again at 10:30 gives a span from 10:00, open until end_unwatched(). Returns the open span,
// whether found or just made, or nothing.
Outcome<std::optional<UnwatchedPeriod>, LedgerError> Ledger::recover_unwatched() {
    const std::lock_guard hold(mutex_);
    return in_transaction([&](SQLite::Database& db) {
        SQLite::Statement mark(db, "SELECT alive_utc_ms FROM watching WHERE id = 1");
        if (mark.executeStep()) {
            const std::int64_t alive = mark.getColumn(0).getInt64();
            // Ends the read of `watching` before its row is deleted; `alive` was copied out first.
            mark.reset();
            db.exec("DELETE FROM watching");
            if (!period_open(db))
                owe(db, "unwatched_id", insert_period(db, UnwatchedCause::program_stopped, alive));
        }
        SQLite::Statement open(db, std::string(PERIOD_COLUMNS) +
                                       " FROM unwatched WHERE ended_utc_ms IS NULL"
                                       " ORDER BY started_utc_ms LIMIT 1");
        std::optional<UnwatchedPeriod> period;
        if (open.executeStep()) period = placed(period_from_row(open));
        return period;
    });
}

// Treats the local time as UTC for a first guess at the offset, then uses the offset in force at
// the instant guessed. Example: a day starting at 04:00, clocks going from -5 h to -4 h at 07:00
// UTC that day. The first lookup, at 04:00 UTC, gives -5 h and so 09:00 UTC; there the offset is
// -4 h, and the result is 08:00 UTC, which is 04:00 by the new clock.
system_clock::time_point Ledger::day_begins(Day day) const {
    const auto local = sys_days(day) + options_.day_starts;
    return local - zone_.offset_at(local - zone_.offset_at(local));
}

// Fills in what the table does not store; an open span keeps an empty end_clock.
UnwatchedPeriod Ledger::placed(UnwatchedPeriod period) const {
    period.day = business_day(period.start, zone_, options_.day_starts);
    period.start_clock = local_clock_text(period.start, zone_);
    if (period.end) period.end_clock = local_clock_text(*period.end, zone_);
    return period;
}

// Both days are included, and a span counts if any part of it overlaps them. One that began before
// `from` is listed too, with the day of its start.
Outcome<std::vector<UnwatchedPeriod>, LedgerError> Ledger::unwatched_between(Day from, Day to) {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<std::vector<UnwatchedPeriod>, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        SQLite::Statement rows(*db_, std::string(PERIOD_COLUMNS) +
                                         " FROM unwatched WHERE started_utc_ms < ?"
                                         " AND (ended_utc_ms IS NULL OR ended_utc_ms > ?)"
                                         " ORDER BY started_utc_ms, id");
        // The upper bound is the start of the day after `to`, itself excluded; the day is added on
        // the calendar, so a day of 23 or 25 hours comes out right.
        rows.bind(1, utc_ms(day_begins(Day(sys_days(to) + days(1)))));
        rows.bind(2, utc_ms(day_begins(from)));
        std::vector<UnwatchedPeriod> periods;
        while (rows.executeStep()) periods.push_back(placed(period_from_row(rows)));
        return Result::success(std::move(periods));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

}  // namespace lanhe
