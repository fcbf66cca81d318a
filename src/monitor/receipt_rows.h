#pragma once
// Listing receipts in 超级列表框1 once each, with the label and the spoken announcement.
#include <functional>
#include <unordered_set>

#include "monitor/receipt_notice.h"
#include "monitor/window_view.h"

namespace lanhe {

// Speaks a text with a voice number; the program passes the online voice (announce).
using Announcer = std::function<void(const Text& text, int voice)>;

// The receipts listed so far. Rows are only ever appended, by the monitor alone, so the
// duplicate keys kept here stand for column "对码" of the list without scanning it.
class ReceiptRows {
public:
    // Whether a receipt with the same key has been listed: its match code, or its whole
    // content when it has none (two different receipts without a code are both listed).
    bool contains(const ReceiptNotice& notice) const;
    // Remembers the receipt's key; returns the number of rows now listed.
    int add(const ReceiptNotice& notice);
    int count() const { return count_; }

private:
    std::unordered_set<Text> match_codes_;
    std::unordered_set<Text> contents_;
    int count_ = 0;
};

// "微信收款到账" + the amount in Chinese words + "元，欢迎再次光临！".
Text receipt_announcement(const Text& amount);

// Lists a new receipt: a row numbered from 1 with amount, time, remark and match code,
// scrolled into view; the summary in 标签1; the announcement with voice 0 while 选择框1 is
// ticked. A receipt without an amount, or one listed before, changes nothing. True when a
// row was added.
bool add_receipt_row(const ReceiptNotice& notice, ReceiptRows& rows, WindowView& window,
                     const Announcer& announce);

}  // namespace lanhe
