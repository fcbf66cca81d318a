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
    const std::string moved = ledger.moved_aside();
    return moved.empty() ? Text() : moved_aside_text(moved);
}

void show_today(Ledger& ledger, WindowView& window) {
    DayTotal total{ledger.today()};
    const auto receipts = ledger.today_receipts();
    if (receipts.ok()) {
        std::vector<std::vector<Text>> rows;
        rows.reserve(receipts.value().size());
        for (const LedgerReceipt& receipt : receipts.value()) {
            rows.push_back(receipt_cells(receipt));
            ++total.count;
            total.fen += receipt.fen.value_or(0);
        }
        window.append_rows(rows);
    }
    window.set_ledger_summary(today_summary_text(total));
    window.set_ledger_warning(ledger_warning(ledger));
}

}  // namespace lanhe
