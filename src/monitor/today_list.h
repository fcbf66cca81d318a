#pragma once
// Today's receipts from the ledger in the window at start-up, so that a restart shows what
// was taken before and numbers on.
#include <vector>

#include "ledger/ledger.h"
#include "monitor/window_view.h"

namespace lanhe {

// The cells of a receipt's row: number, amount, time, remark, match code.
std::vector<Text> receipt_cells(const LedgerReceipt& receipt);
// The remark as the lists show it: "（未核实）" before it when the sender could not be checked.
Text remark_cell(const LedgerReceipt& receipt);

// What the window says about the ledger: why receipts are not kept, else that the file was
// moved under the program and written anew, else where a damaged file was moved, else nothing.
Text ledger_warning(const Ledger& ledger);

// Appends the receipts of the business day `day` from the ledger under their numbers, but
// for the one keyed `leave_out` (when given: the receipt about to be listed); their count
// and sum. Nothing is listed when the ledger cannot be read.
DayTotal list_day(Ledger& ledger, Day day, WindowView& window, const Text* leave_out = nullptr);

// Appends today's receipts under their numbers, shows the day's count and sum and the
// ledger's warning.
void show_today(Ledger& ledger, WindowView& window);

}  // namespace lanhe
