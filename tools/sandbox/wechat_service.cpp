/*
 * Routes each request to a handler by listener name and path, and holds the checks and login
 * lookups that those handlers share. A request passes the Host check, then the queue of injected
 * replies, then the route table; one that matches nothing is recorded as a violation and gets
 * not_found. The checks compare a request with what its Login holds and record each mismatch, but
 * only the ticket checks also return a result, which callers use to refuse. Lookups return raw
 * pointers into logins_, so the caller must hold mutex_, while check_host_header locks it itself
 * and has to run before a handler does.
 */
#include "wechat_service.h"

#include <algorithm>

#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

const char* state_name(LoginState state) {
    switch (state) {
        case LoginState::waiting:
            return "waiting";
        case LoginState::scanned:
            return "scanned";
        case LoginState::confirmed:
            return "confirmed";
        case LoginState::signed_in:
            return "signed_in";
        case LoginState::logged_out:
            return "logged_out";
        case LoginState::disconnected:
            return "disconnected";
        case LoginState::expired:
            return "expired";
    }
    // Reached only for a value outside the enumerators. With no default in the switch, a compiler
    // that warns about unhandled enumerators can point out a newly added state.
    return "unknown";
}

// Both hold times start equal and can be set apart later through set_hold. The first message id is
// a 5 followed by 17 random digits; such an 18-digit number fits a long long with room to count
// up.
WeChatService::WeChatService(RequestLog& log, int hold_ms)
    : log_(log),
      login_hold_ms_(hold_ms),
      sync_hold_ms_(hold_ms),
      home_cookies_{{"MM_WX_NOTIFY_STATE", "1"}, {"MM_WX_SOUND_STATE", "1"}},
      pay_account_("@" + random_hex(32)),
      contact_("@" + random_hex(32)),
      group_("@@" + random_hex(64)),
      next_msg_id_(std::stoll("5" + random_digits(17))) {}

// Wakes the held requests but does not wait for them to return, so threads still inside handle
// must be finished before the object is destroyed.
WeChatService::~WeChatService() {
    shutdown();
}

void WeChatService::set_hosts(std::map<std::string, std::string> hosts) {
    std::lock_guard lock(mutex_);
    hosts_ = std::move(hosts);
}

bool WeChatService::set_host_address(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto found = hosts_.find(name);
    // Using find keeps an unknown name out of the map, where operator[] would have added it as a
    // new host.
    if (found == hosts_.end()) return false;
    found->second = address;
    return true;
}

void WeChatService::shutdown() {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a poll that has just tested its condition and is about to sleep
    // cannot miss the change.
    stopping_ = true;
    changed_.notify_all();
}

std::chrono::steady_clock::time_point WeChatService::deadline(int hold_ms) const {
    // The steady clock keeps a hold unaffected by changes to the system time. A negative hold
    // counts as 0, which makes a wait test its condition and return without sleeping.
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(hold_ms, 0));
}

void WeChatService::violation(const Request& request, const std::string& what) {
    log_.violation(request, what);
}

Reply WeChatService::handle(const Request& request) {
    check_host_header(request);
    // Returning here skips the handler with its checks and state changes; the Host header has been
    // checked by then.
    if (std::optional<Reply> injected = take_injected(request.path)) return std::move(*injected);
    const std::string& where = request.listener;
    const std::string& path = request.path;
    const bool web = where == "web" || where == "web_secondary";
    const std::string base = kBase;
    if (web && path == "/") return home_page(request);
    if (web && path == base + "webwxnewloginpage") return ticket(request);
    if (web && path == base + "webwxinit") return init(request);
    if (web && path == base + "webwxsync") return sync(request);
    if (web && path == base + "webwxgetmsgimg") return message_image(request);
    if (web && path == base + "webwxbatchgetcontact") return batch_get_contact(request);
    if (web && path == base + "webwxlogout") return logout(request);
    if (web && path == base + "webwxpushloginurl") return push_login(request);
    if (where == "login" && path == "/jslogin") return login_script(request);
    if (where == "login" && path == base + "login") return login_poll(request);
    if (where == "qr" && path.rfind("/qrcode/", 0) == 0) return qr_code(request);
    // Both push listeners are accepted here; sync_check then tells whether the one used belongs to
    // the login's web host.
    if ((where == "push" || where == "push_secondary") && path == base + "synccheck")
        return sync_check(request);
    violation(request, "no such endpoint on this host");
    return not_found();
}

// --- checks -----------------------------------------------------------------------------

void WeChatService::check_host_header(const Request& request) {
    std::string expected;
    {
        std::lock_guard lock(mutex_);
        auto found = hosts_.find(request.listener);
        if (found != hosts_.end()) expected = found->second;
    }
    const std::string sent = request.header("Host");
    const std::string port = expected.substr(expected.find(':') + 1);
    if (sent != expected && sent != "localhost:" + port)
        violation(request,
                  "Host header \"" + sent + "\" does not name this host (" + expected + ")");
}

void WeChatService::check_home_cookies(const Request& request) {
    const HeaderList sent = cookie_items(request.header("Cookie"));
    for (const auto& cookie : home_cookies_) {
        const auto& [name, value] = cookie;
        // Name and value must both match, so a cookie sent with another value is reported as not
        // sent.
        const bool found =
            std::any_of(sent.begin(), sent.end(), [&](const auto& item) { return item == cookie; });
        if (!found)
            violation(request, "cookie " + name + "=" + value + " of the home page not sent");
    }
}

void WeChatService::check_session_cookies(const Request& request, const Login& login) {
    const HeaderList sent = cookie_items(request.header("Cookie"));
    for (const auto& cookie : login.cookies) {
        const auto& [name, value] = cookie;
        // The lambda reads cookie.first because C++17 does not let a lambda capture the structured
        // binding name.
        auto found = std::find_if(sent.begin(), sent.end(),
                                  [&](const auto& item) { return item.first == cookie.first; });
        if (found == sent.end())
            violation(request, "cookie " + name + " not sent");
        else if (found->second != value)
            violation(request, "cookie " + name + " sent as \"" + found->second + "\", set as \"" +
                                   value + "\"");
    }
    for (const std::string& name : login.deleted)
        if (std::any_of(sent.begin(), sent.end(),
                        [&](const auto& item) { return item.first == name; }))
            violation(request, "deleted cookie " + name + " still sent");
}

void WeChatService::check_session_host(const Request& request, const Login& login) {
    if (request.listener != login.host)
        violation(request,
                  "session request on " + request.listener + ", the login's host is " + login.host);
}

void WeChatService::check_device_id(const Request& request, const std::string& device_id) {
    // The length is tested first, so an empty id never reaches device_id[0] or substr.
    // "e123456789012345" passes.
    if (device_id.size() != 16 || device_id[0] != 'e' || !all_digits(device_id.substr(1), 15))
        violation(request, "device id \"" + device_id + "\" is not e and 15 digits");
}

bool WeChatService::check_ticket(const Request& request, const std::string& what,
                                 const std::string& sent, const std::string& expected) {
    if (sent == expected) return true;
    violation(request, what + " \"" + sent + "\" is not the login's \"" + expected + "\"");
    return false;
}

// The Uin and Skey of a POST's BaseRequest and the pass_ticket of its query, each checked (and
// each wrong one told) even when an earlier one is wrong already.
bool WeChatService::check_base_tickets(const Request& request, const Json& base,
                                       const Login& login) {
    bool ok = check_ticket(request, "Uin", json_text(base, "Uin"), login.wxuin);
    // The call stands left of && so that it still runs, and records its own mismatch, after a
    // wrong Uin.
    ok = check_ticket(request, "Skey", json_text(base, "Skey"), login.skey) && ok;
    return check_ticket(request, "pass_ticket", raw_parameter(request.query, "pass_ticket"),
                        login.pass_ticket) &&
           ok;
}

bool WeChatService::alive(const Login& login) const {
    return login.state == LoginState::signed_in;
}

// --- lookups (called with the mutex held) ----------------------------------------------

WeChatService::Login* WeChatService::find_uuid(const std::string& uuid) {
    for (auto& login : logins_)
        if (login->uuid == uuid) return login.get();
    return nullptr;
}

WeChatService::Login* WeChatService::find_sid(const std::string& wxsid) {
    // Without this, a request that lacks a sid would match a login whose wxsid is still empty.
    if (wxsid.empty()) return nullptr;
    for (auto& login : logins_)
        if (login->wxsid == wxsid) return login.get();
    return nullptr;
}

WeChatService::Login* WeChatService::target(const std::string& uuid) {
    // A given uuid that is unknown yields null and does not fall back to the latest login.
    if (!uuid.empty()) return find_uuid(uuid);
    return latest(false);
}

WeChatService::Login* WeChatService::latest(bool pushed) {
    // With pushed false this accepts an empty account_uin, with true a filled one. Walking from
    // the back finds the newest first, which relies on logins being appended.
    for (auto it = logins_.rbegin(); it != logins_.rend(); ++it)
        if ((*it)->account_uin.empty() != pushed) return it->get();
    return nullptr;
}

WeChatService::Login* WeChatService::current() {
    // current_ may still point at a login that has ended, so its state is tested on each call.
    return current_ && alive(*current_) ? current_ : nullptr;
}

}  // namespace sandbox
