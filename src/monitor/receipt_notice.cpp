#include "monitor/receipt_notice.h"

#include "monitor/notice_field.h"
#include "script/wx_time.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// The markers, in GBK.
const Text LINE_END = "<br/";
const Text AMOUNT = "\xCA\xD5\xBF\xEE\xBD\xF0\xB6\xEE\xA3\xBA\xA3\xA4";  // 收款金额：￥
const Text PAYER_MESSAGE = "\xB8\xB6\xBF\xEE\xB7\xBD\xC1\xF4\xD1\xD4\xA3\xBA";  // 付款方留言：
const Text TOTAL = ">\xBB\xE3\xD7\xDC\xA3\xBA";                                 // >汇总：
const Text STAMP = "timestamp=";
const Text STAMP_END = "&amp";
const Text OPENID = "openid=";
// Second layout.
const Text PAID_AT = "\xC2\xF2\xB5\xA5\xCA\xB1\xBC\xE4\xA3\xBA";     // 买单时间：
const Text NICKNAME = "\xB9\xCB\xBF\xCD\xEA\xC7\xB3\xC6\xA3\xBA";    // 顾客昵称：
const Text TOTAL_FROM = "\xBD\xD8\xD6\xB9\xB8\xC3\xB5\xA5\xA3\xAC";  // 截止该单，
const Text TOTAL_TO =
    "\xA3\xAC\xBF\xC9\xB5\xE3\xBB\xF7\xB2\xE9\xBF\xB4\xCF\xEA\xC7\xE9";  // ，可点击查看详情
const Text ORDER_NUMBER = "\xBD\xBB\xD2\xD7\xB5\xA5\xBA\xC5\xA3\xBA";    // 交易单号：

bool is_openid_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_';
}

// The payer's openid in the link beside the time stamp: letters, digits, "-" and "_" up to
// the next other character (the link's "&amp;" or its end).
Text openid_of(const Text& content) {
    const std::size_t start = content.find(OPENID);
    if (start == Text::npos) return {};
    std::size_t end = start + OPENID.size();
    while (end < content.size() && is_openid_char(content[end])) ++end;
    return content.substr(start + OPENID.size(), end - start - OPENID.size());
}

}  // namespace

ReceiptNotice parse_receipt(const Text& content) {
    // The markers are found in the content as it is (the stamp ends at the escaped "&amp"),
    // and each field is made plain text once it is cut out.
    const auto field = [&content](const Text& left, const Text& right) {
        return notice_field(text_between(content, left, right));
    };
    ReceiptNotice notice;
    notice.amount = field(AMOUNT, LINE_END);
    notice.remark = field(PAYER_MESSAGE, LINE_END);
    notice.summary = field(TOTAL, LINE_END);
    notice.match_code = field(STAMP, STAMP_END);
    notice.time_text = wx_time_to_text(notice.match_code);
    notice.stamped = !notice.match_code.empty();
    if (notice.stamped) notice.openid = openid_of(content);
    if (notice.match_code.empty() && !notice.amount.empty()) {
        notice.time_text = field(PAID_AT, LINE_END);
        notice.remark = field(NICKNAME, LINE_END);
        notice.summary = field(TOTAL_FROM, TOTAL_TO);
        notice.match_code = field(ORDER_NUMBER, LINE_END);
    }
    notice.content = content;
    return notice;
}

}  // namespace lanhe
