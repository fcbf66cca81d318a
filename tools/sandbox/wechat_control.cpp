// What the control API and the demo do to the web-chat service.
#include "wechat_service.h"

#include <algorithm>
#include <ctime>

#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

namespace {
ControlResult refusal(int status, std::string error) {
    return {status, std::move(error), Json::object()};
}
}  // namespace

// A login that is already scanned is accepted too, so a repeated scan answers 200 and changes
// nothing; any other state but waiting gives 409. The notify wakes login_poll(), which then hands
// out code 201.
ControlResult WeChatService::scan(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    Login* login = target(uuid);
    if (!login) return refusal(409, "no such uuid");
    if (login->state == LoginState::waiting)
        login->state = LoginState::scanned;
    else if (login->state != LoginState::scanned)
        return refusal(409, std::string("the login is ") + state_name(login->state));
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}}};
}

// Also takes a login that was never scanned: login_poll() then still answers 201 first and gives
// the redirect address at the next poll. The host is checked before the lock because that needs no
// shared state.
ControlResult WeChatService::confirm(const std::string& uuid, const std::string& host,
                                     const std::string& nick_name, bool list_pay_account) {
    if (host != "web" && host != "web_secondary")
        return refusal(400, "host is web or web_secondary");
    std::lock_guard lock(mutex_);
    Login* login = target(uuid);
    if (!login) return refusal(409, "no such uuid");
    if (login->state != LoginState::waiting && login->state != LoginState::scanned)
        return refusal(409, std::string("the login is ") + state_name(login->state));
    login->state = LoginState::confirmed;
    login->host = host;
    // Without a name the login keeps the one it has: the default, or for a push login the known
    // account's. sign_in() derives a QR login's wxuin from this name, so it also decides which
    // account signs in.
    if (!nick_name.empty()) login->nick_name = nick_name;
    login->pay_account_listed = list_pay_account;
    login->ticket = "A" + random_alnum(23) + "@qrticket_0";
    // Kept word for word, since ticket() compares the whole query of the ticket request with this
    // text; the order of the parameters and the time in scan count as well.
    login->ticket_query = "ticket=" + login->ticket + "&uuid=" + login->uuid +
                          "&lang=zh_CN&scan=" + std::to_string(std::time(nullptr));
    login->redirect_uri =
        "https://" + hosts_[host] + kBase + "webwxnewloginpage?" + login->ticket_query;
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}, {"redirect_uri", login->redirect_uri}}};
}

// A confirmed login can still expire until its ticket is redeemed; a signed-in one is refused with
// 409 and ends through disconnect() instead. Held polls wake and answer code 400.
ControlResult WeChatService::expire(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    Login* login = target(uuid);
    if (!login) return refusal(409, "no such uuid");
    if (login->state != LoginState::waiting && login->state != LoginState::scanned &&
        login->state != LoginState::confirmed)
        return refusal(409, std::string("the login is ") + state_name(login->state));
    login->state = LoginState::expired;
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}}};
}

// Acts on the current login and so takes no uuid. Clearing current_ undoes what sign_in() set, and
// ticket() refuses the login's old ticket from then on.
ControlResult WeChatService::disconnect(int retcode) {
    std::lock_guard lock(mutex_);
    Login* login = current();
    if (!login) return refusal(409, "no login is signed in");
    login->state = LoginState::disconnected;
    login->retcode = retcode;
    current_ = nullptr;
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}}};
}

// Arms one refusal for the next ticket request that carries the right ticket; ticket() uses it up
// and ends that login. A second call before then replaces the first. A ret of 0 is turned down
// because ticket() sends 0 for success.
ControlResult WeChatService::refuse_login(const Json& body) {
    if (body.contains("ret") &&
        (!body["ret"].is_number_integer() || body["ret"].get<long long>() == 0))
        return refusal(400, "ret is a number other than 0");
    if (body.contains("message") && !body["message"].is_string())
        return refusal(400, "message is a text");
    std::lock_guard lock(mutex_);
    refusal_.emplace(body.value("ret", 1203), body.value("message", std::string(kRefusalMessage)));
    return {};
}

// Queues a ready-made reply under an endpoint name for take_injected() to hand out. All input is
// checked before the lock is taken, so a refused request queues nothing.
ControlResult WeChatService::inject(const Json& body) {
    const Json* endpoint = body.contains("endpoint") ? &body["endpoint"] : nullptr;
    if (!endpoint || !endpoint->is_string() || endpoint->get<std::string>().empty())
        return refusal(400, "endpoint is the last part of a path, e.g. webwxsync");
    if (!body.contains("body") || !body["body"].is_string()) return refusal(400, "body is a text");
    // The types are tested before value() reads them below, because value() throws on a text where
    // a number is wanted instead of using its default.
    for (const char* key : {"times", "status"})
        if (body.contains(key) && !body[key].is_number_integer())
            return refusal(400, "times is 1 or more, status an HTTP status");
    const int times = body.value("times", 1);
    const int status = body.value("status", 200);
    if (times < 1 || status < 100 || status > 599)
        return refusal(400, "times is 1 or more, status an HTTP status");
    Reply reply;
    reply.status = status;
    if (body.contains("headers")) {
        const Json& headers = body["headers"];
        if (!headers.is_array()) return refusal(400, "headers is a list of [name, value]");
        for (const Json& header : headers) {
            if (!header.is_array() || header.size() != 2 || !header[0].is_string() ||
                !header[1].is_string())
                return refusal(400, "headers is a list of [name, value]");
            reply.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
        }
    } else {
        reply.headers.emplace_back("Content-Type", "text/plain");
    }
    reply.body = body["body"].get<std::string>();
    std::lock_guard lock(mutex_);
    auto& queue = injected_[endpoint->get<std::string>()];
    for (int i = 0; i < times; ++i) queue.push_back(reply);
    return {};
}

// The key is the last part of the path: "/a/b/webwxsync" gives "webwxsync". Without a slash
// rfind() returns npos, npos + 1 wraps to 0 and the whole path is the key. Each call uses up one
// reply; nullopt means none is queued.
std::optional<Reply> WeChatService::take_injected(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = injected_.find(path.substr(path.rfind('/') + 1));
    if (found == injected_.end() || found->second.empty()) return std::nullopt;
    Reply reply = std::move(found->second.front());
    found->second.pop_front();
    return reply;
}

// An absent value leaves its hold as it is. login_poll() works out its deadline once, before it
// waits, so a poll already held keeps the old one.
void WeChatService::set_hold(std::optional<int> login_ms, std::optional<int> sync_ms) {
    std::lock_guard lock(mutex_);
    if (login_ms) login_hold_ms_ = *login_ms;
    if (sync_ms) sync_hold_ms_ = *sync_ms;
}

// Takes a list in messages, or the body itself as a single message. All messages are built before
// the first is queued, so a bad one anywhere in the list means that none is delivered.
ControlResult WeChatService::push(const Json& body) {
    const Json list =
        body.is_object() && body.contains("messages") ? body["messages"] : Json::array({body});
    if (!list.is_array() || list.empty())
        return refusal(400, "messages is a list of message objects");
    std::lock_guard lock(mutex_);
    std::vector<Json> built;
    for (const Json& message : list) {
        std::string error;
        std::vector<Json> entries = build_messages(message, &error);
        // The wording of the error picks the status: "no receipt was sent yet" starts with "no "
        // and gives 409, "layout is 1 or 2" gives 400. A new error text in build_messages() has to
        // keep to this.
        if (!error.empty()) return refusal(error.rfind("no ", 0) == 0 ? 409 : 400, error);
        for (Json& entry : entries) built.push_back(std::move(entry));
    }
    Json reply = Json::array();
    // With nobody signed in the entries wait in unassigned_, from where sign_in() moves them to
    // the login.
    Login* login = current();
    for (Json& entry : built) {
        // Read before the entry is moved into its queue below; the move takes its members away.
        reply.push_back({{"msg_id", entry["MsgId"]},
                         {"msg_type", entry["MsgType"]},
                         {"content", entry["Content"]}});
        (login ? login->pending : unassigned_).push_back(std::move(entry));
    }
    changed_.notify_all();
    return {200, "", {{"messages", reply}}};
}

// Both figures in the answer cover all contacts still waiting, not just those of this call: with 5
// waiting, a count of 10 and a sample contact of 299 bytes, it reports 15 contacts and 300 * 15 =
// 4500 bytes.
ControlResult WeChatService::add_contacts(int count) {
    std::lock_guard lock(mutex_);
    Login* login = current();
    if (!login) return refusal(409, "no login is signed in");
    login->pending_contacts += count;
    const std::size_t each = changed_contact(0).dump().size() + 1;  // and its comma
    return {
        200, "", {{"count", login->pending_contacts}, {"bytes", each * login->pending_contacts}}};
}

// Details are given for the QR login alone; of the push login just the uuid appears. Where there
// is no such login the value is null.
Json WeChatService::status() {
    std::lock_guard lock(mutex_);
    Json login_json = nullptr;
    const Login* qr_login = latest(false);
    const Login* push_login = latest(true);
    if (qr_login) {
        const Login& login = *qr_login;
        std::string cookies;
        for (const auto& [name, value] : login.cookies)
            cookies += (cookies.empty() ? "" : "; ") + name + "=" + value;
        login_json = {{"uuid", login.uuid},
                      {"state", state_name(login.state)},
                      {"host", login.host},
                      {"skey", login.skey},
                      {"wxsid", login.wxsid},
                      {"wxuin", login.wxuin},
                      {"pass_ticket", login.pass_ticket},
                      {"user_name", login.user_name},
                      {"nick_name", login.nick_name},
                      {"sync_key", sync_key_text(login)},
                      {"cookies", cookies},
                      {"redirect_uri", login.redirect_uri},
                      {"initialised", login.initialised},
                      {"pending", login.pending.size()}};
    }
    std::string home;
    for (const auto& [name, value] : home_cookies_)
        home += (home.empty() ? "" : "; ") + name + "=" + value;
    return {{"uuid", qr_login ? Json(qr_login->uuid) : Json(nullptr)},
            {"push_uuid", push_login ? Json(push_login->uuid) : Json(nullptr)},
            {"login", login_json},
            {"logins", logins_.size()},
            {"home_cookies", home},
            {"unassigned", unassigned_.size()},
            {"login_hold_ms", login_hold_ms_},
            {"sync_hold_ms", sync_hold_ms_}};
}

std::vector<LoginSnapshot> WeChatService::snapshots() {
    std::lock_guard lock(mutex_);
    std::vector<LoginSnapshot> list;
    for (const auto& login : logins_)
        list.push_back(
            {login->uuid, login->state, login->initialised, login->created, login->pending.size()});
    return list;
}

}  // namespace sandbox
