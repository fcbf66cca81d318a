#pragma once
// Receipts and the spans of unwatched time of the same days as one list, as they happened:
// each span goes before the first receipt that arrived after its start. The history window and
// the CSV show them so.
#include <chrono>
#include <string>
#include <vector>

#include "ledger/business_day.h"
#include "ledger/ledger_receipt.h"
#include "ledger/unwatched_period.h"

namespace lanhe {

// One entry of the list: exactly one of the two is set; both point into the lists given.
struct LedgerEntry {
    const LedgerReceipt* receipt = nullptr;
    const UnwatchedPeriod* period = nullptr;
};

// `receipts` by day and number, `periods` by start (as the ledger reads them).
std::vector<LedgerEntry> arrival_order(const std::vector<LedgerReceipt>& receipts,
                                       const std::vector<UnwatchedPeriod>& periods);

// "UTC+08:00", "UTC-03:30": the zone of a local time, named by its offset.
std::string utc_offset_text(std::chrono::seconds offset);

// The local date and time of an instant, "2026-12-21 15:30:05".
std::string local_time_text(std::chrono::system_clock::time_point when, const LocalZone& zone);

}  // namespace lanhe
