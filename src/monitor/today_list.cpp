/*
 * Turns ledger receipts into window rows and totals them in the same pass, so that the count and
 * sum cover just the rows appended. show_today takes the day from the ledger once, for both rows
 * and summary, and asks for the warning only after the receipts have been read.
 */
#include "monitor/today_list.h"

#include <string>

#include "ledger/day_summary.h"
#include "ledger/ledger_faults.h"
#include "text/encoding.h"

namespace lanhe {

std::vector<Text> receipt_cells(const LedgerReceipt& receipt) {
    return {std::to_string(receipt.number), receipt.amount, receipt.time_text, remark_cell(receipt),
            receipt.match_code};
}

Text remark_cell(const LedgerReceipt& receipt) {
    return receipt.sender_unverified ? gbk("（未核实）") + receipt.remark : receipt.remark;
}

Text ledger_warning(const Ledger& ledger) {
    const Text problem = ledger.problem();
    if (!problem.empty()) return problem;
    const Text notice = ledger.notice();
    if (!notice.empty()) return notice;
    const std::string moved = ledger.moved_aside();
    return moved.empty() ? Text() : moved_aside_text(moved);
}

DayTotal list_day(Ledger& ledger, Day day, WindowView& window, const Text* leave_out) {
    DayTotal total{day};
    const auto receipts = ledger.receipts_between(day, day);
    // An unreadable ledger gives the same zero total as a day without receipts.
    if (!receipts.ok()) return total;
    std::vector<std::vector<Text>> rows;
    rows.reserve(receipts.value().size());
    for (const LedgerReceipt& receipt : receipts.value()) {
        if (leave_out && receipt.key == *leave_out) continue;
        rows.push_back(receipt_cells(receipt));
        ++total.count;
        // A receipt without a known amount still counts as a row but adds nothing to the sum.
        total.fen += receipt.fen.value_or(0);
    }
    window.append_rows(rows);
    return total;
}

void show_today(Ledger& ledger, WindowView& window) {
    const DayTotal total = list_day(ledger, ledger.today(), window);
    window.set_ledger_summary(today_summary_text(total));
    window.set_ledger_warning(ledger_warning(ledger));
}

}  // namespace lanhe
