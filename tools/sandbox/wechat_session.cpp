// The signed-in session: init, sync check, sync, message pictures and logout.
#include "wechat_service.h"

#include <algorithm>
#include <ctime>

#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

Json WeChatService::sync_key_json(const Login& login) const {
    // Starting from an array makes an empty key list come out as [] and not as null.
    Json list = Json::array();
    for (const auto& [key, value] : login.sync_key) list.push_back({{"Key", key}, {"Val", value}});
    return {{"Count", login.sync_key.size()}, {"List", list}};
}

// Writes the pairs of sync_key_json in the form the synccheck query carries: keys 1 and 2 with
// values 690000003 and 690000005 give "1_690000003|2_690000005".
std::string WeChatService::sync_key_text(const Login& login) const {
    std::string text;
    for (const auto& [key, value] : login.sync_key)
        text += (text.empty() ? "" : "|") + std::to_string(key) + "_" + std::to_string(value);
    return text;
}

// Rebuilds the list from a fixed set of keys in a fixed order, taking each old value as the base.
// Every value grows by at least 1, so a key list from before the call no longer equals the current
// one and its reuse shows up in sync and sync_check.
void WeChatService::advance_sync_key(Login& login) {
    const long long now = std::time(nullptr);
    std::vector<std::pair<long long, long long>> next;
    for (long long key : {1LL, 2LL, 3LL, 11LL, 201LL, 1000LL, 1001LL}) {
        auto old = std::find_if(login.sync_key.begin(), login.sync_key.end(),
                                [key](const auto& pair) { return pair.first == key; });
        // A key the login does not have yet starts from the current time when it is 1000 or above,
        // else from 690000000 plus the key.
        const long long base =
            old != login.sync_key.end() ? old->second : (key >= 1000 ? now : 690000000LL + key);
        // Keys 201 and 1000 follow the clock but still rise when two calls fall in the same
        // second, thanks to base + 1. The others step by 1 to 3: a new key 1 has base 690000001
        // and becomes 690000003, and the next call makes it 690000005.
        next.emplace_back(
            key, key == 1000 || key == 201 ? std::max(now, base + 1) : base + 1 + (key % 3));
    }
    login.sync_key = std::move(next);
}

Json WeChatService::contact_json(const std::string& user_name, const std::string& nick_name,
                                 int verify_flag) const {
    // A braced list made of pairs that begin with a string becomes an object, and ordered_json
    // keeps its members in the order written. Only UserName, NickName, HeadImgUrl and VerifyFlag
    // depend on the arguments.
    return {{"Uin", 0},
            {"UserName", user_name},
            {"NickName", nick_name},
            {"HeadImgUrl", std::string(kBase) + "webwxgeticon?seq=0&username=" + user_name},
            {"ContactFlag", 3},
            {"MemberCount", 0},
            {"MemberList", Json::array()},
            {"RemarkName", ""},
            {"HideInputBarFlag", 0},
            {"Sex", 0},
            {"Signature", ""},
            {"VerifyFlag", verify_flag},
            {"OwnerUin", 0},
            {"PYInitial", ""},
            {"PYQuanPin", ""},
            {"RemarkPYInitial", ""},
            {"RemarkPYQuanPin", ""},
            {"StarFriend", 0},
            {"AppAccountFlag", 0},
            {"Statues", 0},
            {"AttrStatus", 0},
            {"Province", ""},
            {"City", ""},
            {"Alias", ""},
            {"SnsFlag", 0},
            {"UniFriend", 0},
            {"DisplayName", ""},
            {"ChatRoomId", 0},
            {"KeyWord", ""},
            {"EncryChatRoomId", ""},
            {"IsOwner", 0}};
}

Json WeChatService::user_json(const Login& login) const {
    // stoll throws on text that does not start with a number, so this may be called only once
    // wxuin is filled in.
    return {{"Uin", std::stoll(login.wxuin)},
            {"UserName", login.user_name},
            {"NickName", login.nick_name},
            {"HeadImgUrl", std::string(kBase) + "webwxgeticon?seq=1&username=" + login.user_name +
                               "&skey=" + login.skey},
            {"RemarkName", ""},
            {"PYInitial", ""},
            {"PYQuanPin", ""},
            {"RemarkPYInitial", ""},
            {"RemarkPYQuanPin", ""},
            {"HideInputBarFlag", 0},
            {"StarFriend", 0},
            {"Sex", 1},
            {"Signature", ""},
            {"AppAccountFlag", 0},
            {"VerifyFlag", 0},
            {"ContactFlag", 0},
            {"WebWxPluginSwitch", 0},
            {"HeadImgFlag", 1},
            {"SnsFlag", 17}};
}

Reply WeChatService::init(const Request& request) {
    // With exceptions turned off, a malformed body gives a discarded value. json_member then
    // returns null and the Sid reads as empty, so the request ends in the refusal for an unknown
    // login.
    const Json body = Json::parse(request.body, nullptr, false);
    const Json& base = json_member(body, "BaseRequest");
    Lock lock(mutex_);
    Login* login = find_sid(json_text(base, "Sid"));
    // One refusal serves an unknown sid, a wrong ticket and a login that is not signed in; the
    // violation log tells them apart where a check failed.
    Json refused = {{"BaseResponse", {{"Ret", 1101}, {"ErrMsg", ""}}},
                    {"Count", 0},
                    {"ContactList", Json::array()},
                    {"SyncKey", {{"Count", 0}, {"List", Json::array()}}},
                    {"User", Json::object()}};
    if (!login) {
        violation(request, "init with a wxsid of no login");
        return json_reply(refused);
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    // init expects Uin as a string and sync as an integer. The kind needs its own test because
    // json_text turns numbers into text, so check_base_tickets accepts either. A wrong kind is
    // only recorded.
    if (!json_member(base, "Uin").is_string()) violation(request, "Uin is not a string");
    check_device_id(request, json_text(base, "DeviceID"));
    // The tickets come first so that their mismatches are recorded even for a login that has
    // ended.
    if (!check_base_tickets(request, base, *login) || !alive(*login)) return json_reply(refused);

    // From now on sync_check compares the synckey, since the client receives its first one in this
    // reply.
    login->initialised = true;
    Json contacts = Json::array();
    // An unlisted pay account lowers Count from 2 to 1, but ChatSet below still names it.
    if (login->pay_account_listed) contacts.push_back(known_contact(pay_account_));
    contacts.push_back(known_contact(contact_));
    const long long now = std::time(nullptr);
    // The sync key goes out without being advanced, so the client's first sync has to send back
    // exactly this one.
    Reply reply = json_reply({{"BaseResponse", {{"Ret", 0}, {"ErrMsg", ""}}},
                              {"Count", contacts.size()},
                              {"ContactList", contacts},
                              {"SyncKey", sync_key_json(*login)},
                              {"User", user_json(*login)},
                              {"ChatSet", pay_account_ + "," + contact_ + ",filehelper,"},
                              {"SKey", login->skey},
                              {"ClientVersion", 654314040},
                              {"SystemTime", now},
                              {"GrayScale", 1},
                              {"InviteStartCount", 40},
                              {"MPSubscribeMsgCount", 0},
                              {"MPSubscribeMsgList", Json::array()},
                              {"ClickReportInterval", 600000}});
    // The load time cookie is dropped and the data ticket renewed, as the service does.
    const std::string renewed =
        "gSc" + random_alnum(16) + "+" + random_alnum(4) + "/" + random_alnum(3);
    // The cookies change only after the checks above, so this request is judged by the old set and
    // the next one by the new. Erasing the entry stops check_session_cookies from asking for it,
    // and adding it to deleted makes sending it a violation.
    login->cookies.erase(
        std::remove_if(login->cookies.begin(), login->cookies.end(),
                       [](const auto& item) { return item.first == "wxloadtime"; }),
        login->cookies.end());
    login->deleted.insert("wxloadtime");
    // The stored value must change along with the Set-Cookie line below, or the client would be
    // reported for sending the renewed ticket.
    for (auto& item : login->cookies)
        if (item.first == "webwx_data_ticket") item.second = renewed;
    // A client drops a cookie when one of the same name, domain and path arrives with a date in
    // the past.
    reply.headers.emplace_back(
        "Set-Cookie",
        "wxloadtime=deleted; Domain=127.0.0.1; Path=/; Expires=Thu, 01-Jan-1970 00:00:01 GMT");
    reply.headers.emplace_back("Set-Cookie",
                               cookie_line("webwx_data_ticket", renewed, now + 12 * 3600));
    changed_.notify_all();
    return reply;
}

Reply WeChatService::sync_check(const Request& request) {
    // Both numbers are written as quoted strings, as in
    // window.synccheck={retcode:"0",selector:"2"}.
    auto answer = [](int retcode, int selector) {
        return javascript("window.synccheck={retcode:\"" + std::to_string(retcode) +
                          "\",selector:\"" + std::to_string(selector) + "\"}");
    };
    const std::string& query = request.query;
    Lock lock(mutex_);
    Login* login = find_sid(parameter(query, "sid"));
    // A client may try a session it kept from an earlier run that this service never knew.
    if (!login) return answer(1101, 0);
    const std::string push = login->host == "web" ? "push" : "push_secondary";
    if (request.listener != push)
        violation(request, "sync check on " + request.listener + ", the login on " + login->host +
                               " uses " + push);
    // The address is the one last given to set_hosts or set_host_address, so behind a proxy the
    // Referer has to name the proxy.
    const std::string referer = "https://" + hosts_[login->host] + "/";
    if (request.header("Referer") != referer) violation(request, "Referer is not " + referer);
    check_session_cookies(request, *login);
    check_device_id(request, parameter(query, "deviceid"));
    if (!all_digits(parameter(query, "r"), 13) || !all_digits(parameter(query, "_"), 13))
        violation(request, "r and _ are not 13-digit time stamps");
    bool ok = check_ticket(request, "skey", parameter(query, "skey"), login->skey);
    ok = check_ticket(request, "uin", parameter(query, "uin"), login->wxuin) && ok;
    if (!ok) return answer(1101, 0);
    // The result is ignored on purpose of the flow here: an outdated synckey is recorded and the
    // poll goes on, unlike a wrong skey or uin, which ends it with 1101.
    if (login->initialised)
        check_ticket(request, "synckey", parameter(query, "synckey"), sync_key_text(*login));

    // Evaluated with the mutex held, before the first sleep and after each wake-up. Once stopping_
    // is set, new polls return at once too. Changed contacts are not part of it, so they alone do
    // not end a poll and travel with the next sync.
    auto news = [&] { return stopping_ || !login->pending.empty() || !alive(*login); };
    // The wait releases the mutex, so other requests and control calls can run meanwhile. The
    // deadline is computed once, and wake-ups meant for other logins do not extend it.
    changed_.wait_until(lock, deadline(sync_hold_ms_), news);
    // Has to come before the alive test: a disconnected login is not alive either, and its own
    // retcode would be lost to the general 1101.
    if (login->state == LoginState::disconnected) return answer(login->retcode, 0);
    if (!alive(*login)) return answer(1101, 0);
    // Selector 2 announces waiting messages, 0 means the hold ran out or the service is stopping.
    // The messages stay queued until sync takes them, so polling again without a sync answers 2 at
    // once.
    return answer(0, login->pending.empty() ? 0 : 2);
}

Reply WeChatService::sync(const Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    const Json& base = json_member(body, "BaseRequest");
    Lock lock(mutex_);
    Login* login = find_sid(json_text(base, "Sid"));
    Json refused = {{"BaseResponse", {{"Ret", 1101}, {"ErrMsg", ""}}},
                    {"AddMsgCount", 0},
                    {"AddMsgList", Json::array()},
                    {"ModContactCount", 0},
                    {"ModContactList", Json::array()},
                    {"SyncKey", {{"Count", 0}, {"List", Json::array()}}}};
    if (!login) {
        violation(request, "sync with a wxsid of no login");
        return json_reply(refused);
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    check_device_id(request, json_text(base, "DeviceID"));
    if (!json_member(base, "Uin").is_number_integer()) violation(request, "Uin is not a number");
    const Json& rr = json_member(body, "rr");
    // The kind is tested before get, which would throw on a string or null. An rr of -5 passes; 0
    // and "-5" are recorded, and the sync goes on.
    if (!rr.is_number_integer() || rr.get<long long>() >= 0)
        violation(request, "rr is not a negative number");
    bool ok = check_ticket(request, "Uin", json_text(base, "Uin"), login->wxuin);
    ok = check_ticket(request, "Skey", json_text(base, "Skey"), login->skey) && ok;
    // The login was found by the body's Sid, so this makes sure that the query names the same
    // session.
    ok = check_ticket(request, "sid", parameter(request.query, "sid"), login->wxsid) && ok;
    ok = check_ticket(request, "skey", parameter(request.query, "skey"), login->skey) && ok;
    ok = check_ticket(request, "pass_ticket", raw_parameter(request.query, "pass_ticket"),
                      login->pass_ticket) &&
         ok;
    // Refusing before the queues are touched leaves the pending messages and contacts for a later
    // valid sync.
    if (!ok || !alive(*login)) return json_reply(refused);
    const Json& sent_key = json_member(body, "SyncKey");
    // The comparison covers the order of the entries and of their members, as ordered_json objects
    // are equal only when their order is too. A mismatch is recorded, and the reply still delivers
    // everything queued.
    if (sent_key != sync_key_json(*login))
        violation(request, "SyncKey " + sent_key.dump() + " is not the current " +
                               sync_key_json(*login).dump());

    Json contacts = Json::array();
    for (int n = 0; n < login->pending_contacts; ++n) contacts.push_back(changed_contact(n));
    // Reset so that the contacts go out with one reply only.
    login->pending_contacts = 0;
    Json messages = Json::array();
    for (Json& message : login->pending) {
        // The recipient is filled in at delivery, as a message may have been queued while no login
        // was signed in.
        message["ToUserName"] = login->user_name;
        // Remembers which pictures this login was sent; message_image serves no others. The id
        // must be read before the message is moved away below.
        if (message["MsgType"] == 3) login->pictures.insert(message["MsgId"].get<std::string>());
        messages.push_back(std::move(message));
    }
    // Drops the moved-from entries, so the next sync_check holds again until there is news.
    login->pending.clear();
    // Runs only after the sent key was compared with the old one. It advances even when nothing
    // was queued, so each successful sync obliges the client to take over the new key for both
    // sync and synccheck.
    advance_sync_key(*login);
    const Json key = sync_key_json(*login);
    // The elements of a braced list are evaluated in order, so ModContactCount reads the size
    // before the next entry moves contacts away. Swapping these two would report an emptied list.
    return json_reply({{"BaseResponse", {{"Ret", 0}, {"ErrMsg", ""}}},
                       {"AddMsgCount", messages.size()},
                       {"AddMsgList", messages},
                       {"ModContactCount", contacts.size()},
                       {"ModContactList", std::move(contacts)},
                       {"DelContactCount", 0},
                       {"DelContactList", Json::array()},
                       {"ModChatRoomMemberCount", 0},
                       {"ModChatRoomMemberList", Json::array()},
                       {"Profile",
                        {{"BitFlag", 0},
                         {"UserName", {{"Buff", ""}}},
                         {"NickName", {{"Buff", ""}}},
                         {"BindUin", 0},
                         {"BindEmail", {{"Buff", ""}}},
                         {"BindMobile", {{"Buff", ""}}},
                         {"Status", 0},
                         {"Sex", 0},
                         {"PersonalCard", 0},
                         {"Alias", ""},
                         {"HeadImgUpdateFlag", 0},
                         {"HeadImgUrl", ""},
                         {"Signature", ""}}},
                       {"ContinueFlag", 0},
                       {"SyncKey", key},
                       {"SKey", ""},
                       {"SyncCheckKey", key}});
}

Reply WeChatService::message_image(const Request& request) {
    const std::string msg_id = parameter(request.query, "MsgID");
    const std::string skey = parameter(request.query, "skey");
    Lock lock(mutex_);
    Login* login = nullptr;
    // A picture request is matched to its login by skey. Logins whose skey is still empty are
    // skipped, or a request without one would match them.
    for (auto& candidate : logins_)
        if (!candidate->skey.empty() && candidate->skey == skey) login = candidate.get();
    if (!login) {
        violation(request, "picture request with an skey of no login");
        return not_found();
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    if (parameter(request.query, "type") != "slave") violation(request, "type is not slave");
    auto picture = pictures_.find(msg_id);
    // Two things must hold: a sync of this login delivered the message, and its bytes are stored.
    // An id delivered only to another login therefore fails like an unknown one.
    if (!login->pictures.count(msg_id) || picture == pictures_.end()) {
        violation(request, "picture of a MsgID this login never received");
        return not_found();
    }
    return text_reply("image/jpeg", picture->second);
}

Reply WeChatService::logout(const Request& request) {
    Lock lock(mutex_);
    // The sid and uin come from the form body, while the skey is read from the query.
    Login* login = find_sid(parameter(request.body, "sid"));
    if (!login) {
        violation(request, "logout with a wxsid of no login");
        return text_reply("text/html", "");
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    if (!iequals(request.header("Content-Type"), "application/x-www-form-urlencoded"))
        violation(request, "logout body is not a form");
    bool ok = check_ticket(request, "skey", parameter(request.query, "skey"), login->skey);
    ok = check_ticket(request, "uin", parameter(request.body, "uin"), login->wxuin) && ok;
    if (parameter(request.query, "redirect") != "1" || parameter(request.query, "type") != "0")
        violation(request, "query is not redirect=1&type=0");
    // Wrong tickets leave the session running, and a login that already ended keeps its state, so
    // a disconnected one is not turned into logged_out.
    if (ok && alive(*login)) {
        login->state = LoginState::logged_out;
        // Another login may be the current one by now, and logging out an older session must not
        // clear it.
        if (current_ == login) current_ = nullptr;
        // Releases a sync_check held for this login, which then finds it no longer alive and
        // answers 1101.
        changed_.notify_all();
    }
    // The reply is the same empty page whether the logout took effect or not; only the state and
    // the recorded violations show the difference.
    return text_reply("text/html", "");
}

}  // namespace sandbox
