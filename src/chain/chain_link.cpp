/*
 * Sends a till's receipts, unwatched periods and state to a PostgreSQL server through libpqxx.
 * open() connects, makes missing tables and prepares the statements that send() and tell_state()
 * run by name. send() handles a batch in one transaction: the receipts go in together, the keys
 * the server returns are set against the batch to find those it already held, and the periods and
 * the state follow before the commit. Exceptions from the server calls do not leave the class's
 * methods: open(), send() and tell_state() turn them into a ChainError, and cancel() drops them.
 */
#include "chain/chain_link.h"

#include <map>
#include <pqxx/pqxx>
#include <set>

#include "chain/chain_schema.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

// A batch's receipts in one statement, a column an array: one round trip, however many.
const char* const ADD_RECEIPTS =
    "INSERT INTO lanhe.receipts (shop, till, account, amount_fen, amount_text, paid_at, remark,"
    " match_code, dedup_key, business_day, arrived_at)"
    " SELECT $1, $2, r.account, NULLIF(r.fen, '')::bigint, r.amount, r.paid_at, r.remark,"
    " r.match_code, decode(r.key, 'hex'), r.day::date, to_timestamp(r.ms::bigint / 1000.0)"
    " FROM unnest($3::text[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[],"
    " $9::text[], $10::text[], $11::text[])"
    " AS r(account, fen, amount, paid_at, remark, match_code, key, day, ms)"
    " ON CONFLICT DO NOTHING RETURNING account, encode(dedup_key, 'hex')";

// The amounts the server holds for the receipts it had already.
const char* const HELD_AMOUNTS =
    "SELECT account, encode(dedup_key, 'hex'), amount_text FROM lanhe.receipts"
    " WHERE shop = $1 AND (account, dedup_key) IN"
    " (SELECT a, decode(k, 'hex') FROM unnest($2::text[], $3::text[]) AS x(a, k))";

// An empty $4 marks a period that has not ended, stored as infinity. The CASE also keeps that
// empty text away from the bigint cast, which would fail the whole transaction.
const char* const ADD_SPAN =
    "INSERT INTO lanhe.unwatched (shop, till, started_at, ended_at, cause)"
    " VALUES ($1, $2, to_timestamp($3::bigint / 1000.0),"
    " CASE WHEN $4 = '' THEN 'infinity'::timestamptz ELSE to_timestamp($4::bigint / 1000.0) END,"
    " $5) ON CONFLICT DO NOTHING";

// One row a till: the first report inserts it, later ones overwrite it with the values in
// EXCLUDED, the row the insert tried to add. last_seen comes from the server's clock, so a till's
// wrong clock does not matter.
const char* const TILL_STATE =
    "INSERT INTO lanhe.tills (shop, till, last_seen, owed, status) VALUES ($1, $2, now(), $3, $4)"
    " ON CONFLICT (shop, till) DO UPDATE SET last_seen = EXCLUDED.last_seen,"
    " owed = EXCLUDED.owed, status = EXCLUDED.status";

// to_regclass gives NULL for a missing table where naming the table directly would raise an error.
const char* const TABLES_THERE =
    "SELECT to_regclass('lanhe.receipts') IS NOT NULL AND to_regclass('lanhe.unwatched') IS NOT"
    " NULL AND to_regclass('lanhe.tills') IS NOT NULL";

std::string utf8(const Text& text) {
    return gbk_to_utf8(text);
}

// Milliseconds since 1970. The statements divide by 1000.0, not 1000, so the fraction survives:
// 1500 becomes 1.5 s.
std::string ms_text(system_clock::time_point at) {
    return std::to_string(duration_cast<milliseconds>(at.time_since_epoch()).count());
}

Failure<ChainError> reason(const std::exception& error) {
    std::string message = error.what();
    // Server messages often end in a line break; only the end is trimmed, so breaks inside a
    // longer message stay.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return {ChainError::server, utf8_to_gbk(message)};
}

// The check has a transaction of its own, finished on return, because a libpqxx connection takes
// only one at a time and the caller may open the next.
bool tables_there(pqxx::connection& connection) {
    pqxx::work check(connection);
    const bool there = check.exec1(TABLES_THERE)[0].as<bool>();
    check.commit();
    return there;
}

// Two tills that find the tables missing at once may both make them: the one that loses finds
// them made.
void make_missing_tables(pqxx::connection& connection) {
    // With the tables in place nothing is created, so the login then needs no right to create
    // them.
    if (tables_there(connection)) return;
    try {
        pqxx::work make(connection);
        make.exec(CHAIN_TABLES_SQL);
        make.commit();
    } catch (const pqxx::sql_error&) {
        // `make` was rolled back as the try block was left, so the connection can run this check.
        // If the tables are still missing, the failure had another cause, such as a missing right,
        // and is passed on.
        if (!tables_there(connection)) throw;
    }
}

// Lower case, as the server's encode(..., 'hex') writes it, because the two are compared as text.
// The bytes are read as unsigned: a negative char would index outside DIGITS.
std::string hex_of(const Text& bytes) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 15];
    }
    return hex;
}

// A PostgreSQL array of texts, each element quoted.
class TextArray {
public:
    // The quotes keep commas and braces within an element, an empty text from being a syntax error
    // and the word NULL from becoming a null. The closing brace is left to literal(), so elements
    // can still be added.
    void add(const std::string& value) {
        text_ += text_.empty() ? "{\"" : ",\"";
        for (const char c : value) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    std::string literal() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

using ReceiptKey = std::pair<std::string, std::string>;  // account, key in hex

// Returns the keys of the rows really inserted: RETURNING leaves out those that ON CONFLICT
// skipped.
std::set<ReceiptKey> add_receipts(pqxx::work& work,
                                  const std::vector<const LedgerReceipt*>& receipts,
                                  const TillName& name) {
    // The columns stand in the order of $3 to $11 and of the names in r(...). unnest joins the
    // arrays by position, so each receipt must add one element to every column, or the later
    // values would slip to another receipt.
    TextArray columns[9];
    for (const LedgerReceipt* receipt : receipts) {
        columns[0].add(utf8(receipt->nickname));
        // A receipt without an amount in fen sends an empty text, which NULLIF turns into NULL
        // before the cast.
        columns[1].add(receipt->fen ? std::to_string(*receipt->fen) : std::string());
        columns[2].add(utf8(receipt->amount));
        columns[3].add(utf8(receipt->time_text));
        columns[4].add(utf8(receipt->remark));
        columns[5].add(utf8(receipt->match_code));
        columns[6].add(hex_of(receipt->key));
        columns[7].add(day_text(receipt->day));
        columns[8].add(ms_text(receipt->arrived));
    }
    std::set<ReceiptKey> added;
    const pqxx::result rows = work.exec_prepared(
        "add_receipts", utf8(name.shop), utf8(name.till), columns[0].literal(),
        columns[1].literal(), columns[2].literal(), columns[3].literal(), columns[4].literal(),
        columns[5].literal(), columns[6].literal(), columns[7].literal(), columns[8].literal());
    for (const auto& row : rows) added.insert({row[0].as<std::string>(), row[1].as<std::string>()});
    return added;
}

// The receipts the server had: counted, and those it holds with another amount told.
void check_held(pqxx::work& work, const std::vector<const LedgerReceipt*>& held,
                const TillName& name, BatchOutcome& outcome) {
    outcome.already_held = static_cast<int>(held.size());
    // Nothing held means no second query; the count above is already 0.
    if (held.empty()) return;
    TextArray accounts;
    TextArray keys;
    for (const LedgerReceipt* receipt : held) {
        accounts.add(utf8(receipt->nickname));
        keys.add(hex_of(receipt->key));
    }
    // Looked up by account and key, since the query returns its rows in no set order.
    std::map<ReceiptKey, std::string> amounts;
    for (const auto& row :
         work.exec_prepared("held_amounts", utf8(name.shop), accounts.literal(), keys.literal()))
        amounts[{row[0].as<std::string>(), row[1].as<std::string>()}] = row[2].as<std::string>();
    for (const LedgerReceipt* receipt : held) {
        const auto found = amounts.find({utf8(receipt->nickname), hex_of(receipt->key)});
        // A receipt the query did not return leaves this empty, and so counts as a conflict unless
        // its own amount is empty too.
        const Text theirs = found == amounts.end() ? Text() : utf8_to_gbk(found->second);
        // The amounts are compared as text, not as numbers, so "5.0" and "5.00" would be a
        // conflict.
        if (theirs != receipt->amount)
            outcome.conflicts.push_back(
                {receipt->match_code, receipt->nickname, receipt->amount, theirs});
    }
}

void send_receipts(pqxx::work& work, const std::vector<OwedRow>& rows, const TillName& name,
                   BatchOutcome& outcome) {
    // Pointers into `rows`, which must stay unchanged until check_held() is done with them.
    std::vector<const LedgerReceipt*> receipts;
    for (const OwedRow& row : rows)
        if (row.receipt) receipts.push_back(&*row.receipt);
    if (receipts.empty()) return;
    const std::set<ReceiptKey> added = add_receipts(work, receipts, name);
    outcome.added = static_cast<int>(added.size());
    std::vector<const LedgerReceipt*> held;
    // Whatever was sent but not returned as added was there before. The key is built in UTF-8 and
    // hex, just as the server returns it, or no receipt would match.
    for (const LedgerReceipt* receipt : receipts)
        if (!added.contains({utf8(receipt->nickname), hex_of(receipt->key)}))
            held.push_back(receipt);
    check_held(work, held, name, outcome);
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

// Defined here, where Server is complete, because unique_ptr cannot delete an incomplete type.
ChainLink::~ChainLink() = default;

Outcome<std::unique_ptr<ChainLink>, ChainError> ChainLink::open(const std::string& connection) {
    using Result = Outcome<std::unique_ptr<ChainLink>, ChainError>;
    try {
        auto opened = std::make_unique<Server>(connection);
        pqxx::connection& server = opened->connection;
        // Comes before the prepare calls, since PostgreSQL looks up a statement's tables when it
        // prepares it.
        make_missing_tables(server);
        server.prepare("add_receipts", ADD_RECEIPTS);
        server.prepare("held_amounts", HELD_AMOUNTS);
        server.prepare("add_span", ADD_SPAN);
        server.prepare("till_state", TILL_STATE);
        return Result::success(std::unique_ptr<ChainLink>(new ChainLink(std::move(opened))));
    } catch (const std::exception& error) {
        return reason(error);
    }
}

// An exception before the commit destroys `work`, which rolls back, so no part of the batch stays
// on the server.
Outcome<BatchOutcome, ChainError> ChainLink::send(const std::vector<OwedRow>& rows,
                                                  const TillName& name, const TillState& state) {
    try {
        BatchOutcome outcome;
        pqxx::work work(server_->connection);
        send_receipts(work, rows, name, outcome);
        for (const OwedRow& row : rows)
            if (row.period) add_span(work, *row.period, name);
        // In the same transaction as the rows, so the head office never sees the new owed count
        // without the receipts it goes with.
        add_state(work, name, state);
        // If the connection breaks here, the batch may have been kept although a failure is
        // returned. Receipts sent again then come back as already held, not as added.
        work.commit();
        return Outcome<BatchOutcome, ChainError>::success(std::move(outcome));
    } catch (const std::exception& error) {
        return reason(error);
    }
}

// Refreshes the till's row alone, last_seen included, with the same statement that send() uses.
Done<ChainError> ChainLink::tell_state(const TillName& name, const TillState& state) {
    try {
        pqxx::work work(server_->connection);
        add_state(work, name, state);
        work.commit();
        return Done<ChainError>::done();
    } catch (const std::exception& error) {
        return reason(error);
    }
}

// Asks the server to stop the running statement; the send() or tell_state() waiting for it then
// fails with the server's error. Those calls block their own thread, so this has to come from
// another one. A cancel that cannot be delivered is ignored, and the statement runs on.
void ChainLink::cancel() {
    try {
        server_->connection.cancel_query();
    } catch (const std::exception&) {}
}

}  // namespace lanhe
