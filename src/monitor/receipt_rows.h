#pragma once
// Listing receipts in 超级列表框1 once each, with the label and the spoken announcement. Every
// receipt goes to the ledger before it is listed, so that one the ledger already holds, from
// this process or an earlier one, is neither listed nor announced again.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "ledger/ledger.h"
#include "monitor/receipt_notice.h"
#include "monitor/window_view.h"
#include "platform/clock.h"

namespace lanhe {

// Speaks a text with a voice number; the program passes the online voice (announce).
using Announcer = std::function<void(const Text& text, int voice)>;

// The signed-in account, kept with every receipt.
struct ReceiptAccount {
    Text user_name;  // the web user name, "@...", new at every sign-in
    Text nickname;
    // The account's number (the session's uin), the same at every sign-in: part of each
    // receipt's key, so that two accounts on one ledger never take each other's receipts.
    Text uin = {};
};

// How long the ledger is left alone after it failed before it is tried again.
inline constexpr std::chrono::seconds LEDGER_RETRY_PAUSE{30};

// Today's receipts as the monitor lists them: the ledger that takes them, the day's count and
// sum beside 标签1, the ledger's warning in the window, and the retries of a ledger that
// cannot take receipts. Used by the monitor thread alone.
class ReceiptRows {
public:
    // Starts from the ledger's total of today (the rows already listed at start-up).
    ReceiptRows(Ledger& ledger, const Clock& clock, ReceiptAccount account);

    // Records the notice in the ledger as it arrives now.
    RecordResult take(const ReceiptNotice& notice);
    // Records the notices of one sync reply in one ledger transaction; a result each.
    std::vector<RecordResult> take_all(const std::vector<ReceiptNotice>& notices);
    // Counts a receipt just taken into the day shown: a receipt of another business day first
    // shows that day's rows, then the summary and the ledger's warning are brought up to date.
    void count(const RecordResult& result, WindowView& window);
    // Once every monitor cycle: another business day (the clock passing the day's start, or
    // set forward or back across it) shows that day's rows and totals from the ledger; a
    // ledger that failed is tried again once the retry pause has passed; the warning follows
    // the ledger.
    void keep_up(WindowView& window);

    const DayTotal& today() const { return today_; }

private:
    LedgerReceipt receipt_of(const ReceiptNotice& notice) const;
    void start_day(Day day, WindowView& window, const Text* leave_out);
    void show_ledger_state(WindowView& window);

    Ledger& ledger_;
    const Clock& clock_;
    ReceiptAccount account_;
    DayTotal today_;
    std::optional<Text> warning_shown_;  // nothing until the first receipt or cycle
    std::chrono::steady_clock::time_point next_retry_{};
};

// The Chinese words of a receipt's amount: a grouped amount ("1,234.00", "１２，３４５．６７")
// from the value the ledger reads, any other as amount_to_speech reads it.
Text spoken_amount(const Text& amount);

// "微信收款到账" + the amount in Chinese words + "元，欢迎再次光临！".
Text receipt_announcement(const Text& amount);

// Lists a receipt the ledger has taken (or keeps in memory): a row under the number the
// ledger gave, scrolled into view, and the summary in 标签1. One the ledger already had
// changes nothing. True when a row was added.
bool list_receipt(const ReceiptNotice& notice, const RecordResult& result, ReceiptRows& rows,
                  WindowView& window);

// Lists a new receipt once the ledger has taken it (or keeps it in memory while the file
// cannot take it): a row under the number the ledger gave, with amount, time, remark and
// match code, scrolled into view; the summary in 标签1; the announcement with voice 0 while
// 选择框1 is ticked. A receipt without an amount, or one the ledger already has, changes
// nothing. True when a row was added.
bool add_receipt_row(const ReceiptNotice& notice, ReceiptRows& rows, WindowView& window,
                     const Announcer& announce);

}  // namespace lanhe
