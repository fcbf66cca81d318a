#pragma once
// What a till of a chain owes the head office's server: a receipt it took, or a span in which
// it did not watch (sent at its start and again at its end). Kept in the ledger's outbox, in
// the same transaction as the receipt or the span, until the server has it.
#include <chrono>
#include <cstdint>
#include <optional>

#include "ledger/ledger_receipt.h"
#include "ledger/unwatched_period.h"

namespace lanhe {

struct OwedRow {
    std::int64_t id = 0;  // the outbox row's, to settle it by
    // One of the two, as the ledger holds it now.
    std::optional<LedgerReceipt> receipt;
    std::optional<UnwatchedPeriod> period;
};

struct OwedSummary {
    std::int64_t count = 0;
    std::optional<std::chrono::system_clock::time_point> oldest;  // none when nothing is owed
};

}  // namespace lanhe
