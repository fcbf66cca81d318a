#pragma once
// WeChat Pay receipt notices: the application messages (type "49") whose content carries
// "收款金额：￥", in either of the two layouts the service sends.
#include "text/types.h"

namespace lanhe {

// The message type of application messages, receipts among them.
inline const Text APP_MESSAGE_TYPE = "49";

// The fields cut out of one notice; each is empty when its marker is missing.
struct ReceiptNotice {
    Text amount;           // as written in the notice, e.g. "12.50"
    Text time_text;        // time of payment
    Text remark;           // payer's message (first layout) or customer nickname (second layout)
    Text summary;          // the running-total sentence
    Text match_code;       // time stamp (first layout) or order number (second layout)
    Text content;          // the whole notice: the duplicate key when match_code is empty
    Text openid = {};      // first layout: the payer's openid in the notice's link
    bool stamped = false;  // first layout: match_code is the time stamp
    // Set by the monitor when the service could not be asked who sent the notice.
    bool sender_unverified = false;
};

// Cuts the fields out of a notice's content (GBK, HTML escapes still in it).
ReceiptNotice parse_receipt(const Text& content);

}  // namespace lanhe
