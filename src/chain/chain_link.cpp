#include "chain/chain_link.h"

#include <pqxx/pqxx>

#include "chain/chain_schema.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

const char* const ADD_RECEIPT =
    "INSERT INTO lanhe.receipts (shop, till, account, amount_fen, amount_text, paid_at, remark,"
    " match_code, dedup_key, business_day, arrived_at)"
    " VALUES ($1, $2, $3, NULLIF($4, '')::bigint, $5, $6, $7, $8, $9, $10::date,"
    " to_timestamp($11::bigint / 1000.0)) ON CONFLICT DO NOTHING RETURNING 1";

const char* const HELD_AMOUNT =
    "SELECT amount_text FROM lanhe.receipts WHERE shop = $1 AND account = $2 AND dedup_key = $3";

const char* const ADD_SPAN =
    "INSERT INTO lanhe.unwatched (shop, till, started_at, ended_at, cause)"
    " VALUES ($1, $2, to_timestamp($3::bigint / 1000.0),"
    " CASE WHEN $4 = '' THEN 'infinity'::timestamptz ELSE to_timestamp($4::bigint / 1000.0) END,"
    " $5) ON CONFLICT DO NOTHING";

const char* const TILL_STATE =
    "INSERT INTO lanhe.tills (shop, till, last_seen, owed, status) VALUES ($1, $2, now(), $3, $4)"
    " ON CONFLICT (shop, till) DO UPDATE SET last_seen = EXCLUDED.last_seen,"
    " owed = EXCLUDED.owed, status = EXCLUDED.status";

const char* const TABLES_THERE =
    "SELECT to_regclass('lanhe.receipts') IS NOT NULL AND to_regclass('lanhe.unwatched') IS NOT"
    " NULL AND to_regclass('lanhe.tills') IS NOT NULL";

std::string utf8(const Text& text) {
    return gbk_to_utf8(text);
}

std::string ms_text(system_clock::time_point at) {
    return std::to_string(duration_cast<milliseconds>(at.time_since_epoch()).count());
}

Text reason(const std::exception& error) {
    std::string message = error.what();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return utf8_to_gbk(message);
}

bool tables_there(pqxx::connection& connection) {
    pqxx::work check(connection);
    const bool there = check.exec1(TABLES_THERE)[0].as<bool>();
    check.commit();
    return there;
}

// Two tills that find the tables missing at once may both make them: the one that loses finds
// them made.
void make_missing_tables(pqxx::connection& connection) {
    if (tables_there(connection)) return;
    try {
        pqxx::work make(connection);
        make.exec(CHAIN_TABLES_SQL);
        make.commit();
    } catch (const pqxx::sql_error&) {
        if (!tables_there(connection)) throw;
    }
}

void add_receipt(pqxx::work& work, const LedgerReceipt& receipt, const TillName& name,
                 BatchOutcome& outcome) {
    const pqxx::binarystring key(receipt.key.data(), receipt.key.size());
    const std::string fen = receipt.fen ? std::to_string(*receipt.fen) : std::string();
    const pqxx::result added = work.exec_prepared(
        "add_receipt", utf8(name.shop), utf8(name.till), utf8(receipt.nickname), fen,
        utf8(receipt.amount), utf8(receipt.time_text), utf8(receipt.remark),
        utf8(receipt.match_code), key, day_text(receipt.day), ms_text(receipt.arrived));
    if (!added.empty()) {
        ++outcome.added;
        return;
    }
    ++outcome.already_held;
    const pqxx::result held =
        work.exec_prepared("held_amount", utf8(name.shop), utf8(receipt.nickname), key);
    const Text theirs = held.empty() ? Text() : utf8_to_gbk(held[0][0].as<std::string>());
    if (theirs != receipt.amount)
        outcome.conflicts.push_back({receipt.match_code, receipt.nickname, receipt.amount, theirs});
}

void add_span(pqxx::work& work, const UnwatchedPeriod& period, const TillName& name) {
    work.exec_prepared("add_span", utf8(name.shop), utf8(name.till), ms_text(period.start),
                       period.end ? ms_text(*period.end) : std::string(),
                       std::string(unwatched_cause_code(period.cause)));
}

void add_state(pqxx::work& work, const TillName& name, const TillState& state) {
    work.exec_prepared("till_state", utf8(name.shop), utf8(name.till), state.owed,
                       utf8(state.status));
}

}  // namespace

struct ChainLink::Server {
    explicit Server(const std::string& connection) : connection(connection) {}
    pqxx::connection connection;
};

ChainLink::ChainLink(std::unique_ptr<Server> server) : server_(std::move(server)) {}

ChainLink::~ChainLink() = default;

Outcome<std::unique_ptr<ChainLink>> ChainLink::open(const std::string& connection) {
    using Result = Outcome<std::unique_ptr<ChainLink>>;
    try {
        auto opened = std::make_unique<Server>(connection);
        pqxx::connection& server = opened->connection;
        make_missing_tables(server);
        server.prepare("add_receipt", ADD_RECEIPT);
        server.prepare("held_amount", HELD_AMOUNT);
        server.prepare("add_span", ADD_SPAN);
        server.prepare("till_state", TILL_STATE);
        return Result::success(std::unique_ptr<ChainLink>(new ChainLink(std::move(opened))));
    } catch (const std::exception& error) {
        return Result::failure(reason(error));
    }
}

Outcome<BatchOutcome> ChainLink::send(const std::vector<OwedRow>& rows, const TillName& name,
                                      const TillState& state) {
    try {
        BatchOutcome outcome;
        pqxx::work work(server_->connection);
        for (const OwedRow& row : rows) {
            if (row.receipt) add_receipt(work, *row.receipt, name, outcome);
            if (row.period) add_span(work, *row.period, name);
        }
        add_state(work, name, state);
        work.commit();
        return Outcome<BatchOutcome>::success(std::move(outcome));
    } catch (const std::exception& error) {
        return Outcome<BatchOutcome>::failure(reason(error));
    }
}

Outcome<bool> ChainLink::tell_state(const TillName& name, const TillState& state) {
    try {
        pqxx::work work(server_->connection);
        add_state(work, name, state);
        work.commit();
        return Outcome<bool>::success(true);
    } catch (const std::exception& error) {
        return Outcome<bool>::failure(reason(error));
    }
}

void ChainLink::cancel() {
    try {
        server_->connection.cancel_query();
    } catch (const std::exception&) {}
}

}  // namespace lanhe
