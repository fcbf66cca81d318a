// The chain's outbox: what a till owes the head office's server, written in the transaction
// of the receipt or span it stands for, read oldest first and removed once the server has it.
#include "ledger/ledger.h"
#include "ledger/sqlite_engine.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

const char* const OWED_SQL =
    "SELECT o.id, r.dedup_key, r.business_day, r.number, r.amount, r.fen,"
    " r.time_text, r.remark, r.match_code, r.arrived_utc_ms, r.user_name, r.nickname,"
    " u.started_utc_ms, u.ended_utc_ms, u.cause_code, u.cause_text"
    " FROM outbox o LEFT JOIN receipts r ON r.id = o.receipt_id"
    " LEFT JOIN unwatched u ON u.id = o.unwatched_id ORDER BY o.id LIMIT ?";

system_clock::time_point instant_of(std::int64_t ms) {
    return system_clock::time_point(milliseconds(ms));
}

Text read_text(sqlite::Statement& row, int column) {
    return utf8_to_gbk(row.text(column));
}

LedgerReceipt owed_receipt(sqlite::Statement& row) {
    LedgerReceipt receipt;
    receipt.key = row.blob(1);
    const auto day = parse_day(row.text(2));
    if (day.ok()) receipt.day = day.value();
    receipt.number = row.integer(3);
    receipt.amount = read_text(row, 4);
    if (!row.is_null(5)) receipt.fen = row.integer(5);
    receipt.time_text = read_text(row, 6);
    receipt.remark = read_text(row, 7);
    receipt.match_code = read_text(row, 8);
    receipt.arrived = instant_of(row.integer(9));
    receipt.user_name = read_text(row, 10);
    receipt.nickname = read_text(row, 11);
    return receipt;
}

UnwatchedPeriod owed_period(sqlite::Statement& row) {
    UnwatchedPeriod period;
    period.start = instant_of(row.integer(12));
    if (!row.is_null(13)) period.end = instant_of(row.integer(13));
    period.cause = unwatched_cause_of_code(row.text(14));
    period.cause_text = read_text(row, 15);
    return period;
}

}  // namespace

void Ledger::owe(sqlite::Database& db, const char* column, std::int64_t id) {
    if (!options_.owes_chain) return;
    sqlite::Statement queue(
        db, std::string("INSERT INTO outbox (") + column + ", queued_utc_ms) VALUES (?, ?)");
    queue.bind(1, id);
    queue.bind(2, duration_cast<milliseconds>(clock_.system_now().time_since_epoch()).count());
    queue.exec();
    if (owed_hook_) owed_hook_();
}

void Ledger::owe_open_periods(sqlite::Database& db) {
    sqlite::Statement open(db, "SELECT id FROM unwatched WHERE ended_utc_ms IS NULL");
    std::vector<std::int64_t> ids;
    while (open.step()) ids.push_back(open.integer(0));
    for (const std::int64_t id : ids) owe(db, "unwatched_id", id);
}

void Ledger::on_owed(std::function<void()> hook) {
    const std::lock_guard hold(mutex_);
    owed_hook_ = std::move(hook);
}

Outcome<std::vector<OwedRow>, LedgerError> Ledger::owed(std::size_t limit) {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<std::vector<OwedRow>, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        sqlite::Statement rows(*db_, OWED_SQL);
        rows.bind(1, static_cast<std::int64_t>(limit));
        std::vector<OwedRow> owed;
        while (rows.step()) {
            OwedRow row{rows.integer(0), {}, {}};
            if (!rows.is_null(1)) row.receipt = owed_receipt(rows);
            if (!rows.is_null(12)) row.period = owed_period(rows);
            owed.push_back(std::move(row));
        }
        return Result::success(std::move(owed));
    } catch (const sqlite::Error& error) {
        fail(error.code(), error.what());
        return problem_failure();
    }
}

Done<LedgerError> Ledger::settle(const std::vector<std::int64_t>& ids) {
    const std::lock_guard hold(mutex_);
    if (!ensure_open()) return problem_failure();
    try {
        db_->exec("BEGIN IMMEDIATE");
        sqlite::Statement remove(*db_, "DELETE FROM outbox WHERE id = ?");
        for (const std::int64_t id : ids) {
            remove.bind(1, id);
            remove.exec();
            remove.reset();
        }
        db_->exec("COMMIT");
        return Done<LedgerError>::done();
    } catch (const sqlite::Error& error) {
        fail(error.code(), error.what());
        return problem_failure();
    }
}

Outcome<OwedSummary, LedgerError> Ledger::owed_summary() {
    const std::lock_guard hold(mutex_);
    using Result = Outcome<OwedSummary, LedgerError>;
    if (!ensure_open()) return problem_failure();
    try {
        sqlite::Statement query(*db_, "SELECT count(*), min(queued_utc_ms) FROM outbox");
        query.step();
        OwedSummary summary{query.integer(0), {}};
        if (!query.is_null(1)) summary.oldest = instant_of(query.integer(1));
        return Result::success(summary);
    } catch (const sqlite::Error& error) {
        fail(error.code(), error.what());
        return problem_failure();
    }
}

}  // namespace lanhe
