/*
 * Merges two sorted lists, receipts and unwatched periods, into one in a single pass, and words
 * local times for display. The merged entries are pointers into the caller's vectors, so those
 * must outlive the result and stay unchanged.
 */
#include "ledger/arrival_order.h"

#include <cstdio>
#include <cstdlib>

namespace lanhe {

std::vector<LedgerEntry> arrival_order(const std::vector<LedgerReceipt>& receipts,
                                       const std::vector<UnwatchedPeriod>& periods) {
    std::vector<LedgerEntry> entries;
    entries.reserve(receipts.size() + periods.size());
    std::size_t next_period = 0;
    for (const LedgerReceipt& receipt : receipts) {
        // Strictly earlier: a period starting at the very instant of a receipt follows it.
        while (next_period < periods.size() && periods[next_period].start < receipt.arrived)
            entries.push_back({.receipt = nullptr, .period = &periods[next_period++]});
        entries.push_back({.receipt = &receipt, .period = nullptr});
    }
    while (next_period < periods.size())
        entries.push_back({.receipt = nullptr, .period = &periods[next_period++]});
    return entries;
}

std::string utc_offset_text(std::chrono::seconds offset) {
    // The sign is printed separately, so the division works on the magnitude: -12600 seconds gives
    // 210 minutes, then "UTC-03:30".
    const long long minutes = std::llabs(offset.count()) / 60;
    char text[24];
    std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", offset.count() < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

std::string local_time_text(std::chrono::system_clock::time_point when, const LocalZone& zone) {
    // A day start of zero gives the calendar date, whatever hour the shop's business day begins.
    return day_text(business_day(when, zone, std::chrono::minutes(0))) + " " +
           local_clock_text(when, zone);
}

}  // namespace lanhe
