// The chain's outbox: what a till owes the head office's server, written in the transaction
// of the receipt or span it stands for, read oldest first and removed once the server has it.
#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "ledger/ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

// The readers below take columns by position: 0 and 1 are the outbox row's own, 2 to 12 the
// receipt's, 13 to 16 the span's, so a column added in the middle shifts them all. An outbox row
// points at a receipt or a span; the LEFT JOINs keep it and leave the other side's columns NULL.
const char* const OWED_SQL =
    "SELECT o.id, o.queued_utc_ms, r.dedup_key, r.business_day, r.number, r.amount, r.fen,"
    " r.time_text, r.remark, r.match_code, r.arrived_utc_ms, r.user_name, r.nickname,"
    " u.started_utc_ms, u.ended_utc_ms, u.cause_code, u.cause_text"
    " FROM outbox o LEFT JOIN receipts r ON r.id = o.receipt_id"
    " LEFT JOIN unwatched u ON u.id = o.unwatched_id ORDER BY o.id LIMIT ?";

system_clock::time_point instant_of(std::int64_t ms) {
    return system_clock::time_point(milliseconds(ms));
}

Text read_text(SQLite::Statement& row, int column) {
    return utf8_to_gbk(row.getColumn(column).getString());
}

// Reads columns 2 to 12 of OWED_SQL. The fields that query does not select, such as clock_text,
// keep their defaults.
LedgerReceipt owed_receipt(SQLite::Statement& row) {
    LedgerReceipt receipt;
    const SQLite::Column key = row.getColumn(2);
    // The key is taken as bytes with their count, since it holds 0x1f separators and is not text
    // to convert from UTF-8.
    receipt.key.assign(static_cast<const char*>(key.getBlob()), key.getBytes());
    const auto day = parse_day(row.getColumn(3).getString());
    // A day that does not parse leaves the default Day and does not fail the row.
    if (day.ok()) receipt.day = day.value();
    receipt.number = row.getColumn(4).getInt();
    receipt.amount = read_text(row, 5);
    if (!row.getColumn(6).isNull()) receipt.fen = row.getColumn(6).getInt64();
    receipt.time_text = read_text(row, 7);
    receipt.remark = read_text(row, 8);
    receipt.match_code = read_text(row, 9);
    receipt.arrived = instant_of(row.getColumn(10).getInt64());
    receipt.user_name = read_text(row, 11);
    receipt.nickname = read_text(row, 12);
    return receipt;
}

// Reads columns 13 to 16; a NULL end means the span is still open, and period.end stays empty.
UnwatchedPeriod owed_period(SQLite::Statement& row) {
    UnwatchedPeriod period;
    period.start = instant_of(row.getColumn(13).getInt64());
    if (!row.getColumn(14).isNull()) period.end = instant_of(row.getColumn(14).getInt64());
    period.cause = unwatched_cause_of_code(row.getColumn(15).getString());
    period.cause_text = read_text(row, 16);
    return period;
}

}  // namespace

// Queues one row for the chain and does nothing when options_.owes_chain is off. It opens no
// transaction of its own: it runs in the caller's, so that the debt and what it stands for are
// committed together. `column` becomes part of the SQL, because a column name cannot be bound, and
// must be a literal from the code.
void Ledger::owe(SQLite::Database& db, const char* column, std::int64_t id) {
    if (!options_.owes_chain) return;
    SQLite::Statement queue(
        db, std::string("INSERT INTO outbox (") + column + ", queued_utc_ms) VALUES (?, ?)");
    queue.bind(1, id);
    queue.bind(2, duration_cast<milliseconds>(clock_.system_now().time_since_epoch()).count());
    queue.exec();
    // From begin_unwatched and end_unwatched the hook runs before COMMIT and with mutex_ held.
    if (owed_hook_) owed_hook_();
}

void Ledger::owe_open_periods(SQLite::Database& db) {
    SQLite::Statement open(db, "SELECT id FROM unwatched WHERE ended_utc_ms IS NULL");
    // The ids are collected first, so the query has run to its end before owe() starts to insert.
    std::vector<std::int64_t> ids;
    while (open.executeStep()) ids.push_back(open.getColumn(0).getInt64());
    for (const std::int64_t id : ids) owe(db, "unwatched_id", id);
}

void Ledger::on_owed(std::function<void()> hook) {
    const std::lock_guard hold(mutex_);
    owed_hook_ = std::move(hook);
}

// Reading removes nothing: the same rows come back at the next call until settle() is given their
// ids. A limit of 0 gives an empty list.
Outcome<std::vector<OwedRow>, LedgerError> Ledger::owed(std::size_t limit) {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<std::vector<OwedRow>, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        SQLite::Statement rows(*db_, OWED_SQL);
        rows.bind(1, static_cast<std::int64_t>(limit));
        std::vector<OwedRow> owed;
        while (rows.executeStep()) {
            OwedRow row{
                rows.getColumn(0).getInt64(), instant_of(rows.getColumn(1).getInt64()), {}, {}};
            // dedup_key and started_utc_ms tell which join found its row.
            if (!rows.getColumn(2).isNull()) row.receipt = owed_receipt(rows);
            if (!rows.getColumn(13).isNull()) row.period = owed_period(rows);
            owed.push_back(std::move(row));
        }
        return Result::success(std::move(owed));
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

// Removes all the ids in one transaction. An id no longer in the outbox deletes nothing and is no
// error, so settling twice does no harm.
Done<LedgerError> Ledger::settle(const std::vector<std::int64_t>& ids) {
    const std::lock_guard hold(mutex_);
    if (!ensure_open()) return problem_failure();
    try {
        db_->exec("BEGIN IMMEDIATE");
        SQLite::Statement remove(*db_, "DELETE FROM outbox WHERE id = ?");
        for (const std::int64_t id : ids) {
            remove.bind(1, id);
            remove.exec();
            // SQLite refuses to bind to a statement that has been stepped and not reset.
            remove.reset();
        }
        db_->exec("COMMIT");
        return Done<LedgerError>::done();
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

Outcome<OwedSummary, LedgerError> Ledger::owed_summary() {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<OwedSummary, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        SQLite::Statement query(*db_, "SELECT count(*), min(queued_utc_ms) FROM outbox");
        // An aggregate without GROUP BY gives one row even for an empty table: count 0 and a NULL
        // minimum, which leaves `oldest` empty.
        query.executeStep();
        OwedSummary summary{query.getColumn(0).getInt64(), {}};
        if (!query.getColumn(1).isNull())
            summary.oldest = instant_of(query.getColumn(1).getInt64());
        return Result::success(summary);
    } catch (const SQLite::Exception& error) {
        fail(error.getErrorCode(), error.what());
        return problem_failure();
    }
}

}  // namespace lanhe
