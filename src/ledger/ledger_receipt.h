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
    Text amount;      // "12.50"
    Text time_text;   // the time of payment
    Text remark;      // payer's message or customer nickname
    Text match_code;  // time stamp or order number
    Text key;         // the duplicate key: receipt_key()
    // The key an earlier version of the program gave the same notice (earlier_receipt_key);
    // looked for, never written.
    Text earlier_key;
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

// What tells one payment from another, always with the account it was paid to.
struct ReceiptKeyParts {
    Text account;  // the same at every sign-in of the account
    // First layout: the notice's time stamp, the payer's openid and the amount.
    Text stamp;
    Text openid;
    Text amount;
    // Second layout: the order number.
    Text order_number;
    // Without either: the whole notice.
    Text content;
};

// The duplicate key of a receipt; each layout's key begins with its own letter, so keys of
// different layouts never meet.
inline Text receipt_key(const ReceiptKeyParts& parts) {
    const char separator = '\x1f';
    if (!parts.stamp.empty())
        return "S" + (separator + parts.account) + separator + parts.stamp + separator +
               parts.openid + separator + parts.amount;
    if (!parts.order_number.empty())
        return "O" + (separator + parts.account) + separator + parts.order_number;
    return "N" + (separator + parts.account) + separator + parts.content;
}

// The key that rows written before keys told payers apart carry since the file was opened by
// this version: their old key (the match code, or the whole notice without one) behind "E".
inline Text earlier_receipt_key(const Text& match_code, const Text& content) {
    return "E\x1f" + (match_code.empty() ? content : match_code);
}

}  // namespace lanhe
