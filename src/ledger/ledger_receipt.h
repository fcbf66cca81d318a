#pragma once
// One receipt as the ledger keeps it.
#include <chrono>
#include <cstdint>
#include <optional>

#include "ledger/business_day.h"
#include "text/types.h"

namespace lanhe {

struct LedgerReceipt {
    // From the notice, in GBK, as the list shows them.
    Text amount;                                    // "12.50"
    Text time_text;                                 // the time of payment
    Text remark;                                    // payer's message or customer nickname
    Text match_code;                                // time stamp or order number
    Text key;                                       // the duplicate key: receipt_key()
    std::chrono::system_clock::time_point arrived;  // kept to the millisecond
    // The signed-in account.
    Text user_name;
    Text nickname;
    // The service could not be asked whether the notice came from the pay-notice account.
    bool sender_unverified = false;
    // Given by the ledger when it takes the receipt.
    int number = 0;                   // the number shown in the list, from 1 each business day
    Day day{};                        // the business day it counts for
    Text clock_text;                  // local time of arrival, "15:30:05"
    std::optional<std::int64_t> fen;  // nothing when the amount is not a plain amount
};

// The key the duplicate check uses: the match code, or the whole notice where it has none.
inline Text receipt_key(const Text& match_code, const Text& content) {
    return match_code.empty() ? content : match_code;
}

}  // namespace lanhe
