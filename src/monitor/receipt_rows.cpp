#include "monitor/receipt_rows.h"

#include <string>

#include "voice/spoken_amount.h"

namespace lanhe {
namespace {

const Text SPOKEN_LEAD = "\xCE\xA2\xD0\xC5\xCA\xD5\xBF\xEE\xB5\xBD\xD5\xCB";  // 微信收款到账
const Text SPOKEN_TAIL =
    "\xD4\xAA\xA3\xAC\xBB\xB6\xD3\xAD\xD4\xD9\xB4\xCE\xB9\xE2\xC1\xD9\xA3\xA1";  // 元，欢迎再次光临！

}  // namespace

bool ReceiptRows::contains(const ReceiptNotice& notice) const
{
    if (notice.match_code.empty())
        return contents_.contains(notice.content);
    return match_codes_.contains(notice.match_code);
}

int ReceiptRows::add(const ReceiptNotice& notice)
{
    if (notice.match_code.empty())
        contents_.insert(notice.content);
    else
        match_codes_.insert(notice.match_code);
    return ++count_;
}

Text receipt_announcement(const Text& amount)
{
    return SPOKEN_LEAD + amount_to_speech(amount) + SPOKEN_TAIL;
}

bool add_receipt_row(const ReceiptNotice& notice, ReceiptRows& rows, WindowView& window,
                     const Announcer& announce)
{
    if (notice.amount.empty() || rows.contains(notice))
        return false;
    const int number = rows.add(notice);
    window.append_row({std::to_string(number), notice.amount, notice.time_text, notice.remark,
                       notice.match_code});
    window.set_label(notice.summary);
    if (window.voice_reminder_ticked() && announce)
        announce(receipt_announcement(notice.amount), 0);
    return true;
}

}  // namespace lanhe
