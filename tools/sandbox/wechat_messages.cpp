// The messages that the control API queues, built as the service sends them.
#include "wechat_service.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "avatar.h"
#include "notices.h"
#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

// Every call uses up one id, so two entries with the same content are still separate messages.
// Type 3 gets a picture size and type 49 an AppMsgType; other types have 0 there. ToUserName stays
// empty, as an entry can be built before anyone has signed in.
Json WeChatService::message_entry(int msg_type, const std::string& from,
                                  const std::string& content) {
    const std::string msg_id = std::to_string(next_msg_id_++);
    return {{"MsgId", msg_id},
            {"FromUserName", from},
            {"ToUserName", ""},
            {"MsgType", msg_type},
            {"Content", content},
            {"Status", 3},
            {"ImgStatus", msg_type == 3 ? 2 : 1},
            {"CreateTime", std::time(nullptr)},
            {"VoiceLength", 0},
            {"PlayLength", 0},
            {"FileName", ""},
            {"FileSize", ""},
            {"MediaId", ""},
            {"Url", ""},
            {"AppMsgType", msg_type == 49 ? 5 : 0},
            {"StatusNotifyCode", 0},
            {"StatusNotifyUserName", ""},
            {"RecommendInfo",
             {{"UserName", ""},
              {"NickName", ""},
              {"QQNum", 0},
              {"Province", ""},
              {"City", ""},
              {"Content", ""},
              {"Signature", ""},
              {"Alias", ""},
              {"Scene", 0},
              {"VerifyFlag", 0},
              {"AttrStatus", 0},
              {"Sex", 0},
              {"Ticket", ""},
              {"OpCode", 0}}},
            {"ForwardFlag", 0},
            {"AppInfo", {{"AppID", ""}, {"Type", 0}}},
            {"HasProductId", 0},
            {"Ticket", ""},
            {"ImgHeight", msg_type == 3 ? 96 : 0},
            {"ImgWidth", msg_type == 3 ? 96 : 0},
            {"SubMsgType", 0},
            {"NewMsgId", std::stoll(msg_id)},
            {"OriContent", ""},
            {"EncryFileName", ""}};
}

// Builds one receipt and adds it to the running count and total. The layout was checked by
// build_messages(), hence the ignored flag.
Json WeChatService::receipt_entry(const Json& message) {
    bool ignored = true;
    const int layout = json_int(message, "layout", 1, &ignored);
    std::string amount = json_text(message, "amount", "0.01");
    const long long cents = amount_cents(amount);
    // A number is rewritten with two decimals, 5 as "5.00" and 0.1 as "0.10"; an amount given as
    // text is sent as written.
    if (cents >= 0 && message.contains("amount") && message["amount"].is_number())
        amount = cents_text(cents);
    // An amount that amount_cents() cannot read is still sent, but leaves count and total alone.
    if (cents >= 0) {
        ++receipt_count_;
        receipt_cents_ += cents;
    }
    // Taken after the addition, so the default summary includes this receipt: 5.00 after a first
    // one of 0.01 gives count 2 and total 5.01.
    const std::string count = std::to_string(receipt_count_);
    const std::string total = cents_text(receipt_cents_);
    std::string content;
    if (layout == 2) {
        std::string order_no = json_text(message, "order_no");
        if (order_no.empty()) order_no = "4200" + random_digits(24);
        content = receipt_with_order(
            amount, json_text(message, "remark", "顾客"),
            json_text(message, "time_text", china_time_text(std::time(nullptr))), order_no,
            json_text(message, "summary", "今日已收款" + count + "笔，共计￥" + total));
    } else {
        std::string timestamp = json_text(message, "timestamp");
        if (timestamp.empty()) {
            // Default time stamps do not repeat: two receipts within second 1700000000 get
            // 1700000000 and 1700000001. A stamp given in the message does not move
            // last_timestamp_.
            last_timestamp_ = std::max<long long>(std::time(nullptr), last_timestamp_ + 1);
            timestamp = std::to_string(last_timestamp_);
        }
        // One payer pays with one openid: by default the payer of the message and the time.
        const std::string remark = json_text(message, "remark");
        const std::string openid =
            json_text(message, "openid",
                      "ogEG" + std::to_string(std::hash<std::string>{}(remark + "|" + timestamp)));
        content = receipt_with_timestamp(
            amount, remark,
            json_text(message, "summary", "今日第" + count + "笔收款，共计￥" + total), timestamp,
            openid);
    }
    // Kept for the copies that build_messages() adds and for a later repeat_last.
    last_receipt_ = content;
    // build_messages() has already called sender_of() for this message and stopped on an error, so
    // none is looked for here.
    std::string unused;
    Json entry = message_entry(49, sender_of(message, pay_account_, &unused), content);
    entry["FileName"] = (layout == 2 ? "收款到账" : "微信支付收款") + amount + "元";
    return entry;
}

// Called with mutex_ held and an empty error text. A failure is told through that text together
// with an empty list, and push() derives the status from how the text begins.
std::vector<Json> WeChatService::build_messages(const Json& message, std::string* error) {
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) {
        *error = "a message object has a kind";
        return {};
    }
    const std::string kind = message["kind"];
    const bool notice = kind == "receipt" || kind == "repeat_last";
    // Receipts and their repeats come from the pay account by default, other kinds from the
    // contact.
    const std::string from = sender_of(message, notice ? pay_account_ : contact_, error);
    if (!error->empty()) return {};
    if (kind == "receipt") {
        bool numbers = true;
        const int layout = json_int(message, "layout", 1, &numbers);
        const int copies = json_int(message, "copies", 1, &numbers);
        if (!numbers || (layout != 1 && layout != 2)) *error = "layout is 1 or 2";
        if (!numbers || copies < 1 || copies > 1000) *error = "copies is 1 to 1000";
        if (!error->empty()) return {};
        // Copies repeat the text under new MsgIds but are counted once: copies 3 with an amount of
        // 0.01 gives three entries and adds 1 to the count and 0.01 to the total.
        std::vector<Json> entries = {receipt_entry(message)};
        for (int i = 1; i < copies; ++i) entries.push_back(message_entry(49, from, last_receipt_));
        return entries;
    }
    if (kind == "repeat_last") {
        if (last_receipt_.empty()) {
            *error = "no receipt was sent yet";
            return {};
        }
        // The same text under a new MsgId; count and total stay as they were.
        return {message_entry(49, from, last_receipt_)};
    }
    if (kind == "text")
        return {message_entry(1, from, escape_content(json_text(message, "content")))};
    if (kind == "picture") {
        const std::string picture = avatar_jpeg();
        Json entry = message_entry(3, contact_, picture_content(picture.size()));
        // The entry's content is made from the picture's size alone; the bytes are filed
        // separately, under the MsgId that message_entry() has just given out.
        pictures_[entry["MsgId"].get<std::string>()] = picture;
        return {entry};
    }
    if (kind == "friend_request") {
        const std::string nick_name = json_text(message, "nick_name", "新朋友");
        const std::string ticket =
            json_text(message, "ticket", "v2_" + random_hex(64) + "@stranger");
        const std::string user_name = json_text(message, "user_name", "@" + random_hex(64));
        // The sender is "fmessage"; who is asking stands in RecommendInfo, whose blank fields from
        // message_entry() are filled in below.
        Json entry = message_entry(37, "fmessage", friend_request_content(nick_name, ticket));
        Json& info = entry["RecommendInfo"];
        info["UserName"] = user_name;
        info["NickName"] = nick_name;
        info["Content"] = "我是" + nick_name;
        info["Scene"] = 30;
        info["Ticket"] = ticket;
        info["OpCode"] = 2;
        return {entry};
    }
    // The content goes out as given, without the escape_content() that text messages pass through.
    // A msg_type of 3 or 49 still gets the special fields of message_entry().
    if (kind == "raw") {
        if (!message.contains("msg_type") || !message["msg_type"].is_number_integer()) {
            *error = "raw messages have a numeric msg_type";
            return {};
        }
        return {message_entry(message["msg_type"].get<int>(), from, json_text(message, "content"))};
    }
    *error = "unknown kind " + kind;
    return {};
}

}  // namespace sandbox
