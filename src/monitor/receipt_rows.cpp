#include "monitor/receipt_rows.h"

#include "ledger/amount_fen.h"
#include "ledger/day_summary.h"
#include "monitor/today_list.h"
#include "text/half_width.h"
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

LedgerReceipt ReceiptRows::receipt_of(const ReceiptNotice& notice) const {
    LedgerReceipt receipt;
    receipt.amount = notice.amount;
    receipt.time_text = notice.time_text;
    receipt.remark = notice.remark;
    receipt.match_code = notice.match_code;
    ReceiptKeyParts key;
    key.account = account_.uin;
    if (notice.stamped) {
        key.stamp = notice.match_code;
        key.openid = notice.openid;
        key.amount = notice.amount;
    } else if (!notice.match_code.empty()) {
        key.order_number = notice.match_code;
    } else {
        key.content = notice.content;
    }
    receipt.key = receipt_key(key);
    receipt.earlier_key = earlier_receipt_key(notice.match_code, notice.content);
    receipt.arrived = clock_.system_now();
    receipt.user_name = account_.user_name;
    receipt.nickname = account_.nickname;
    receipt.sender_unverified = notice.sender_unverified;
    return receipt;
}

RecordResult ReceiptRows::take(const ReceiptNotice& notice) {
    return ledger_.record(receipt_of(notice));
}

std::vector<RecordResult> ReceiptRows::take_all(const std::vector<ReceiptNotice>& notices) {
    std::vector<LedgerReceipt> receipts;
    receipts.reserve(notices.size());
    for (const ReceiptNotice& notice : notices) receipts.push_back(receipt_of(notice));
    return ledger_.record_all(std::move(receipts));
}

void ReceiptRows::count(const RecordResult& result, WindowView& window) {
    if (result.receipt.day != today_.day)
        start_day(result.receipt.day, window, &result.receipt.key);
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
        start_day(day, window, nullptr);
        window.set_ledger_summary(today_summary_text(today_));
    }
    const bool failing = !ledger_.problem().empty() || ledger_.pending_count() > 0;
    if (failing && clock_.steady_now() >= next_retry_) {
        next_retry_ = clock_.steady_now() + LEDGER_RETRY_PAUSE;
        // A failure is the ledger's problem, which the window shows next.
        static_cast<void>(ledger_.retry());
    }
    show_ledger_state(window);
}

// The list shows one business day. When the day changes, in either direction (midnight, or
// the clock set forward or back across the day's start), the list shows that day's rows and
// totals from the ledger, as at a start: a new day starts empty and numbers from 1, a day
// gone back to shows what it took. `leave_out`: the receipt about to be listed.
void ReceiptRows::start_day(Day day, WindowView& window, const Text* leave_out) {
    window.clear_rows();
    today_ = list_day(ledger_, day, window, leave_out);
}

// A file moved aside stays told until a fault replaces it: the shop should find the old one.
void ReceiptRows::show_ledger_state(WindowView& window) {
    const Text warning = ledger_warning(ledger_);
    if (warning_shown_ && warning == *warning_shown_) return;
    warning_shown_ = warning;
    window.set_ledger_warning(warning);
}

// The spoken number reads up to the first character that is no part of a plain number, so a
// grouped amount ("1,234.00") would be spoken as 一; it is spoken from the value the ledger
// and the totals read instead. Any other amount is spoken as it is written.
Text spoken_amount(const Text& amount) {
    const auto fen = amount_to_fen(amount);
    if (fen && to_half_width(amount).find(',') != Text::npos)
        return amount_to_speech(fen_to_text(*fen));
    return amount_to_speech(amount);
}

Text receipt_announcement(const Text& amount) {
    return SPOKEN_LEAD + spoken_amount(amount) + SPOKEN_TAIL;
}

bool list_receipt(const ReceiptNotice& notice, const RecordResult& result, ReceiptRows& rows,
                  WindowView& window) {
    if (result.status == RecordStatus::duplicate) return false;
    rows.count(result, window);
    window.append_row(receipt_cells(result.receipt));
    window.set_label(notice.summary);
    return true;
}

bool add_receipt_row(const ReceiptNotice& notice, ReceiptRows& rows, WindowView& window,
                     const Announcer& announce) {
    if (notice.amount.empty()) return false;
    if (!list_receipt(notice, rows.take(notice), rows, window)) return false;
    if (window.voice_reminder_ticked() && announce)
        announce(receipt_announcement(notice.amount), 0);
    return true;
}

}  // namespace lanhe
