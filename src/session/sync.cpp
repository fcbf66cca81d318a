// The sync check, which keeps the session alive and reports news, and the sync that fetches it.
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/inet_fetch.h"
#include "script/json_object.h"
#include "session/base_request.h"
#include "session/identifiers.h"
#include "session/reply_limits.h"
#include "session/reply_values.h"
#include "session/sync_reply.h"
#include "session/wx_session.h"
#include "text/encoding.h"
#include "text/leading_number.h"
#include "text/reply_text.h"

namespace lanhe {

namespace {

Text escape_at_signs(const Text& text) {
    return replace_text(text, "@", "%40");
}

// The pieces of a sync key between its "|" characters; none for an empty key.
std::vector<Text> split_at_bars(const Text& key) {
    std::vector<Text> pieces;
    if (key.empty()) {
        return pieces;
    }
    // The key "1_5|2_7" gives "1_5" and "2_7". A trailing bar yields an empty last piece, which
    // sync_body turns into a pair of zeros.
    for (std::size_t start = 0;;) {
        const std::size_t bar = key.find('|', start);
        pieces.push_back(key.substr(start, bar == Text::npos ? Text::npos : bar - start));
        if (bar == Text::npos) {
            return pieces;
        }
        start = bar + 1;
    }
}

// A double holds whole numbers exactly up to 2^53; longer ones would be rounded.
double numeric_value(const Text& text) {
    return static_cast<double>(leading_number(text));
}

Text item_path(const char* list, int index) {
    return list + ("[" + std::to_string(index) + "]");
}

}  // namespace

// The lock is held for the whole poll, so other methods that take it wait until the request is
// over. False means a retcode that is_lost_session_code knows. True does not prove that the
// service answered: last_check_replied_ tells that.
bool WxSession::sync_check(int& new_messages) {
    std::lock_guard hold(lock_);
    InetFetchOptions options;
    options.headers = "Referer: https://" + session_host + "/";
    options.cookies = &cookie_text;
    options.cancel = &cancel_;
    options.max_body = MAX_CHECK_REPLY_BYTES;
    const Text stamp = make_time_stamp();
    // The service holds the poll open for about 25 s, on a connection of its own.
    const Bytes body = http_fetch_inet(
        long_poll_settings(http_),
        "https://" + push_host + "/cgi-bin/mmwebwx-bin/synccheck?r=" + stamp +
            "&skey=" + escape_at_signs(skey) + "&sid=" + url_encode(wxsid, true, true) +
            "&uin=" + wxuin + "&deviceid=" + make_device_id() +
            "&synckey=" + replace_text(sync_key, "|", "%7C") + "&_=" + make_time_stamp(),
        options);
    const Text reply = utf8_to_gbk(body);
    // Only the service's own answer counts: an error page of a proxy or a captive portal comes
    // back at once, and a caller that took it for an answer would poll at full speed.
    last_check_replied_ = reply.find("retcode:\"") != Text::npos;
    const long long selector = leading_number(text_between(reply, "selector:\"", "\""));
    const long long retcode = leading_number(text_between(reply, "retcode:\"", "\""));
    // Kept before the early return, so that the code of a lost session can still be read
    // afterwards.
    last_check_retcode_ = retcode;
    if (is_lost_session_code(retcode)) {
        return false;
    }
    // An answer with selector:"2" sets new_messages to 1, and one with "0" sets it to 0. A
    // negative number leaves the caller's value as it was, as does the early return above.
    if (selector == 0) {
        new_messages = 0;
    } else if (selector > 0) {
        new_messages = 1;
    }
    return true;
}

// Expects the lock held, as fetch_sync_reply is called with it. A key of "1_5|2_7" gives Count 2
// and a List of Key 1, Val 5 and Key 2, Val 7.
Text WxSession::sync_body() const {
    JsonObject body;
    body.set_member("BaseRequest", base_request(wxuin, wxsid, skey, UinAs::number), true);

    JsonObject request;
    // Count comes from the underscores and List from the bars; the two agree when each piece has
    // exactly one underscore, as is_sync_key demands of a stored key.
    request.set_number("Count", count_occurrences(sync_key, "_"));
    JsonObject list;
    list.reset_as(JSON_ARRAY);
    JsonObject pair;
    const std::vector<Text> pieces = split_at_bars(sync_key);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Text& piece = pieces[k];
        const std::size_t first = piece.find('_');
        const bool paired = first != Text::npos;
        pair.clear();
        pair.set_number("Key", paired ? numeric_value(piece.substr(0, first)) : 0.0);
        pair.set_number("Val", paired ? numeric_value(piece.substr(piece.rfind('_') + 1)) : 0.0);
        list.set_element(static_cast<int>(k), pair.to_json(), true);
    }
    request.set_member("List", list.to_json(), true);
    body.set_member("SyncKey", request.to_json(), true);
    body.set_number("rr", numeric_value("-1728" + random_digits(6)));
    // The finished text loses its backslashes, the escapes of the JSON writer among them, so a
    // member added here must not depend on an escaped character.
    return replace_text(body.to_json(), "\\", "");
}

// Works in two steps: the reply is fetched and read under one hold of the lock, then the pictures
// follow with a hold each. The result is true even when the reply was not taken; messages is then
// empty and last_sync_reply tells why.
bool WxSession::sync_messages(std::vector<SyncMessage>& messages) {
    messages.clear();
    std::vector<Text> picture_ids;
    {
        std::lock_guard hold(lock_);
        JsonObject reply;
        SyncReplyCheck check = fetch_sync_reply(reply);
        last_sync_reply_ = check;
        if (!check.taken()) {
            return true;  // nothing new, the sync key as it was
        }
        // This key and the count below are dereferenced unchecked because check_sync_reply reports
        // a reply lacking either as malformed, and such a reply has left above.
        const std::optional<Text> fresh_key = sync_key_of(reply);
        // An empty key would make the next request ask with no pairs, so the old one stays.
        if (!fresh_key->empty()) {
            sync_key = *fresh_key;
        }
        const int count = *sync_message_count(reply);
        messages.resize(static_cast<std::size_t>(count));
        picture_ids.resize(messages.size());
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            picture_ids[at] = fill_message(messages[at], reply, i);
        }
    }
    fetch_pictures(messages, picture_ids);
    return true;
}

// With the lock held.
SyncReplyCheck WxSession::fetch_sync_reply(JsonObject& reply) {
    InetFetchOptions options;
    options.method = 1;
    options.body_text = sync_body();
    options.cookies = &cookie_text;
    options.cancel = &cancel_;
    options.max_body = MAX_REPLY_BYTES;
    NetworkFailure failure = NetworkFailure::none;
    std::size_t too_long = 0;
    options.failure_out = &failure;
    options.too_long_out = &too_long;
    Bytes body =
        http_fetch_inet(http_,
                        "https://" + session_host + "/cgi-bin/mmwebwx-bin/webwxsync?sid=" + wxsid +
                            "&skey=" + skey + "&pass_ticket=" + pass_ticket,
                        options);
    // Tested before the failure flag, so that an oversized reply is reported with its size and not
    // as missing.
    if (too_long != 0) return {.fault = SyncReplyFault::too_large, .size = too_long, .ret = {}};
    // After a logout a reply that still arrived is dropped, and the sync key does not move.
    if (failure != NetworkFailure::none || logged_out_)
        return {.fault = SyncReplyFault::no_reply, .size = 0, .ret = {}};
    const std::size_t size = body.size();
    parse_reply(body, reply, is_read_of_sync);
    return check_sync_reply(reply, size);
}

SyncReplyCheck WxSession::last_sync_reply() const {
    std::lock_guard hold(lock_);
    return last_sync_reply_;
}

Text WxSession::fill_message(SyncMessage& message, const JsonObject& reply, int index) {
    const Text item = item_path("AddMsgList", index);
    message.from_user_name = reply.get_text(item + ".FromUserName");
    message.to_user_name = reply.get_text(item + ".ToUserName");
    message.msg_type = reply.get_text(item + ".MsgType");
    message.content = text_keeping_zeros(reply, item + ".Content");
    // For a friend request the person asking replaces the sender here, before the comparison
    // below, so from_other is judged by that person.
    if (message.msg_type == "37") {
        message.recommend_ticket = reply.get_text(item + ".RecommendInfo.Ticket");
        message.from_user_name = reply.get_text(item + ".RecommendInfo.UserName");
        message.recommend_nick_name = reply.get_text(item + ".RecommendInfo.NickName");
    }
    message.from_other = message.from_user_name == user_name ? 0 : 1;
    // The tag is looked for in its escaped form because content keeps the HTML escapes. The
    // returned id is what later makes fetch_pictures load the image; an empty one makes it skip
    // the message.
    const bool picture = message.content.find("&lt;img length=") != Text::npos;
    return picture ? reply.get_text(item + ".MsgId") : Text();
}

// One request at a time, each taking the session only for its own length, so that a quit
// never waits behind a row of pictures; past the budget the pictures are left out (their
// records still come, without a picture).
void WxSession::fetch_pictures(std::vector<SyncMessage>& messages,
                               const std::vector<Text>& picture_ids) {
    std::size_t budget = MAX_PICTURE_BYTES_PER_SYNC;
    for (std::size_t i = 0; i < messages.size() && !logged_out_; ++i) {
        if (picture_ids[i].empty() || budget == 0) {
            continue;
        }
        std::lock_guard hold(lock_);
        InetFetchOptions options;
        options.cookies = &cookie_text;
        options.cancel = &cancel_;
        options.max_body = std::min(MAX_PICTURE_BYTES, budget);
        messages[i].image =
            http_fetch_inet(http_,
                            "https://" + session_host +
                                "/cgi-bin/mmwebwx-bin/webwxgetmsgimg?&MsgID=" + picture_ids[i] +
                                "&skey=" + escape_at_signs(skey) + "&type=slave",
                            options);
        // With 100 bytes left, a 30-byte picture leaves 70. Taking the smaller of the two keeps
        // the unsigned budget from wrapping below zero.
        budget -= std::min(budget, messages[i].image.size());
    }
}

}  // namespace lanhe
