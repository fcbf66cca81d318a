#pragma once
// One connection of a till to the head office's server: what the till owes, sent one batch a
// transaction; a receipt the server has already is left as it is there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chain/chain_error.h"
#include "ledger/owed_row.h"
#include "text/types.h"

namespace lanhe {

// Who sends: the shop and the till, GBK as every text.
struct TillName {
    Text shop;
    Text till;
};

// A receipt the server holds under the same key with another amount: the server's row stays.
struct ChainConflict {
    Text match_code;
    Text account;
    Text ours;    // the amount this till took
    Text theirs;  // the amount the server holds
};

struct BatchOutcome {
    int added = 0;         // rows the server did not have
    int already_held = 0;  // rows it had (sent before, or by another till of the shop)
    std::vector<ChainConflict> conflicts;
};

// What lanhe.tills shows of the till.
struct TillState {
    std::int64_t owed = 0;  // rows still owed after this transaction
    Text status;            // the status line's words
};

class ChainLink {
public:
    // Connects with a till's connection string (see till_connection_string) and makes the
    // tables when they are missing; a failure (`server`) gives libpq's or the server's reason
    // (GBK), as do those of the calls below.
    static Outcome<std::unique_ptr<ChainLink>, ChainError> open(const std::string& connection);
    ~ChainLink();
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

    // The rows in one transaction, the till's line of lanhe.tills with them.
    Outcome<BatchOutcome, ChainError> send(const std::vector<OwedRow>& rows, const TillName& name,
                                           const TillState& state);
    // The till's line of lanhe.tills alone: its sign of life.
    Done<ChainError> tell_state(const TillName& name, const TillState& state);
    // Asks the server to stop the statement it runs; any thread.
    void cancel();

private:
    struct Server;  // the connection, in libpqxx's terms
    explicit ChainLink(std::unique_ptr<Server> server);

    std::unique_ptr<Server> server_;
};

}  // namespace lanhe
