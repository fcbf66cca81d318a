#include "monitor/receipt_rows.h"

#include "ledger/day_summary.h"
#include "monitor/today_list.h"
#include "voice/spoken_amount.h"

namespace lanhe {
namespace {

const Text SPOKEN_LEAD = "\xCE\xA2\xD0\xC5\xCA\xD5\xBF\xEE\xB5\xBD\xD5\xCB";  // 微信收款到账
const Text SPOKEN_TAIL =
    "\xD4\xAA\xA3\xAC\xBB\xB6\xD3\xAD\xD4\xD9\xB4\xCE\xB9\xE2\xC1\xD9\xA3\xA1";  // 元，欢迎再次光临！

DayTotal total_of(Ledger& ledger, Day day) {
    const auto totals = ledger.totals_between(day, day);
    if (totals.ok() && !totals.value().empty()) return totals.value().front();
    return {day};
}

}  // namespace

ReceiptRows::ReceiptRows(Ledger& ledger, const Clock& clock, ReceiptAccount account)
    : ledger_(ledger),
      clock_(clock),
      account_(std::move(account)),
      today_(total_of(ledger, ledger.today())) {}

RecordResult ReceiptRows::take(const ReceiptNotice& notice) {
    LedgerReceipt receipt;
    receipt.amount = notice.amount;
    receipt.time_text = notice.time_text;
    receipt.remark = notice.remark;
    receipt.match_code = notice.match_code;
    receipt.key = receipt_key(notice.match_code, notice.content);
    receipt.arrived = clock_.system_now();
    receipt.user_name = account_.user_name;
    receipt.nickname = account_.nickname;
    receipt.sender_unverified = notice.sender_unverified;
    return ledger_.record(std::move(receipt));
}

void ReceiptRows::count(const RecordResult& result, WindowView& window) {
    if (result.receipt.day != today_.day) start_day(result.receipt.day, window);
    ++today_.count;
    today_.fen += result.receipt.fen.value_or(0);
    window.set_ledger_summary(today_summary_text(today_));
    if (result.status == RecordStatus::pending && next_retry_ <= clock_.steady_now())
        next_retry_ = clock_.steady_now() + LEDGER_RETRY_PAUSE;
    show_ledger_state(window);
}

void ReceiptRows::keep_up(WindowView& window) {
    const Day day = ledger_.today();
    if (day != today_.day) {
        start_day(day, window);
        window.set_ledger_summary(today_summary_text(today_));
    }
    const bool failing = !ledger_.problem().empty() || ledger_.pending_count() > 0;
    if (failing && clock_.steady_now() >= next_retry_) {
        next_retry_ = clock_.steady_now() + LEDGER_RETRY_PAUSE;
        ledger_.retry();
    }
    show_ledger_state(window);
}

// The list shows one business day: at the next one it starts empty and numbers from 1, as
// it would after a restart; the earlier days are in the history.
void ReceiptRows::start_day(Day day, WindowView& window) {
    window.clear_rows();
    today_ = {day};
}

// A file moved aside stays told until a fault replaces it: the shop should find the old one.
void ReceiptRows::show_ledger_state(WindowView& window) {
    const Text warning = ledger_warning(ledger_);
    if (warning_shown_ && warning == *warning_shown_) return;
    warning_shown_ = warning;
    window.set_ledger_warning(warning);
}

Text receipt_announcement(const Text& amount) {
    return SPOKEN_LEAD + amount_to_speech(amount) + SPOKEN_TAIL;
}

bool add_receipt_row(const ReceiptNotice& notice, ReceiptRows& rows, WindowView& window,
                     const Announcer& announce) {
    if (notice.amount.empty()) return false;
    const RecordResult result = rows.take(notice);
    if (result.status == RecordStatus::duplicate) return false;
    rows.count(result, window);
    window.append_row(receipt_cells(result.receipt));
    window.set_label(notice.summary);
    if (window.voice_reminder_ticked() && announce)
        announce(receipt_announcement(notice.amount), 0);
    return true;
}

}  // namespace lanhe
