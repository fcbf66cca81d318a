#include "wechat_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "avatar.h"
#include "notices.h"
#include "qr_picture.h"
#include "random_text.h"

namespace sandbox {

namespace {

constexpr const char* kAppId = "wx782c26e4c19acffb";
constexpr const char* kBase = "/cgi-bin/mmwebwx-bin/";
constexpr const char* kDefaultNickName = "澜禾测试商户";

struct HostCookie {
    std::string name;
    std::string value;
    std::string attributes;
};

std::string http_date(std::time_t when) {
    char text[64];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%a, %d-%b-%Y %H:%M:%S GMT", &parts);
    return text;
}

std::string local_time_text(std::time_t when) {
    char text[32];
    std::tm parts{};
    localtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string cookie_line(const std::string& name, const std::string& value, std::time_t expires,
                        const std::string& flags = {}) {
    return name + "=" + value + "; Domain=127.0.0.1; Path=/; Expires=" + http_date(expires) + flags;
}

Reply javascript(const std::string& body) { return text_reply("text/javascript", body); }
Reply json_reply(const Json& document) {
    return text_reply("text/plain; charset=utf-8", document.dump(-1, ' ', false, Json::error_handler_t::replace));
}
Reply not_found() { return text_reply("text/html", "<html><body><h1>404 Not Found</h1></body></html>", 404); }

bool all_digits(const std::string& text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Cents of an amount text such as "12.50"; -1 when it is not one.
long long amount_cents(const std::string& amount) {
    long long cents = 0;
    std::size_t i = 0;
    for (; i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i])); ++i)
        cents = cents * 10 + (amount[i] - '0');
    if (i == 0 || cents > 1'000'000'000'000LL) return -1;
    cents *= 100;
    if (i == amount.size()) return cents;
    if (amount[i] != '.') return -1;
    const std::string fraction = amount.substr(i + 1);
    if (fraction.empty() || fraction.size() > 2 || !all_digits(fraction, fraction.size())) return -1;
    return cents + std::stoll(fraction) * (fraction.size() == 1 ? 10 : 1);
}

std::string cents_text(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

std::string json_text(const Json& document, const char* key, const std::string& fallback = {}) {
    if (!document.is_object() || !document.contains(key)) return fallback;
    const Json& value = document[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number()) return value.dump();
    return fallback;
}

}  // namespace

struct WeChatService::Login {
    std::string uuid;
    LoginState state = LoginState::waiting;
    int reported = 0;  // the last poll code handed out: 0, 201 or 200
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::string host;  // "web" or "web_secondary", once confirmed
    std::string ticket;
    std::string ticket_query;
    std::string redirect_uri;
    std::string nick_name = kDefaultNickName;
    std::string skey, wxsid, wxuin, pass_ticket, user_name;
    std::vector<std::pair<long long, long long>> sync_key;
    HeaderList cookies;  // what the client must send back
    std::set<std::string> deleted;
    std::deque<Json> pending;
    std::set<std::string> pictures;  // MsgIds of pictures delivered to this login
    int retcode = 0;
    bool initialised = false;
};

const char* state_name(LoginState state) {
    switch (state) {
        case LoginState::waiting: return "waiting";
        case LoginState::scanned: return "scanned";
        case LoginState::confirmed: return "confirmed";
        case LoginState::signed_in: return "signed_in";
        case LoginState::logged_out: return "logged_out";
        case LoginState::disconnected: return "disconnected";
        case LoginState::expired: return "expired";
    }
    return "unknown";
}

WeChatService::WeChatService(RequestLog& log, int hold_ms)
    : log_(log),
      login_hold_ms_(hold_ms),
      sync_hold_ms_(hold_ms),
      home_cookies_{{"MM_WX_NOTIFY_STATE", "1"}, {"MM_WX_SOUND_STATE", "1"}},
      pay_account_("@" + random_hex(32)),
      contact_("@" + random_hex(32)),
      next_msg_id_(std::stoll("5" + random_digits(17))) {}

WeChatService::~WeChatService() { shutdown(); }

void WeChatService::set_hosts(std::map<std::string, std::string> hosts) {
    std::lock_guard lock(mutex_);
    hosts_ = std::move(hosts);
}

void WeChatService::shutdown() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

std::chrono::steady_clock::time_point WeChatService::deadline(int hold_ms) const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(hold_ms, 0));
}

void WeChatService::violation(const Request& request, const std::string& what) { log_.violation(request, what); }

Reply WeChatService::handle(const Request& request) {
    check_host_header(request);
    const std::string& where = request.listener;
    const std::string& path = request.path;
    const bool web = where == "web" || where == "web_secondary";
    const std::string base = kBase;
    if (web && path == "/") return home_page(request);
    if (web && path == base + "webwxnewloginpage") return ticket(request);
    if (web && path == base + "webwxinit") return init(request);
    if (web && path == base + "webwxsync") return sync(request);
    if (web && path == base + "webwxgetmsgimg") return message_image(request);
    if (web && path == base + "webwxlogout") return logout(request);
    if (where == "login" && path == "/jslogin") return login_script(request);
    if (where == "login" && path == base + "login") return login_poll(request);
    if (where == "qr" && path.rfind("/qrcode/", 0) == 0) return qr_code(request);
    if ((where == "push" || where == "push_secondary") && path == base + "synccheck") return sync_check(request);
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
        violation(request, "Host header \"" + sent + "\" does not name this host (" + expected + ")");
}

void WeChatService::check_home_cookies(const Request& request) {
    const HeaderList sent = cookie_items(request.header("Cookie"));
    for (const auto& [name, value] : home_cookies_) {
        const bool found = std::any_of(sent.begin(), sent.end(), [&](const auto& item) {
            return item.first == name && item.second == value;
        });
        if (!found) violation(request, "cookie " + name + "=" + value + " of the home page not sent");
    }
}

void WeChatService::check_session_cookies(const Request& request, const Login& login) {
    const HeaderList sent = cookie_items(request.header("Cookie"));
    for (const auto& [name, value] : login.cookies) {
        auto found = std::find_if(sent.begin(), sent.end(), [&](const auto& item) { return item.first == name; });
        if (found == sent.end())
            violation(request, "cookie " + name + " not sent");
        else if (found->second != value)
            violation(request, "cookie " + name + " sent as \"" + found->second + "\", set as \"" + value + "\"");
    }
    for (const std::string& name : login.deleted)
        if (std::any_of(sent.begin(), sent.end(), [&](const auto& item) { return item.first == name; }))
            violation(request, "deleted cookie " + name + " still sent");
}

void WeChatService::check_session_host(const Request& request, const Login& login) {
    if (request.listener != login.host)
        violation(request, "session request on " + request.listener + ", the login's host is " + login.host);
}

void WeChatService::check_device_id(const Request& request, const std::string& device_id) {
    if (device_id.size() != 16 || device_id[0] != 'e' || !all_digits(device_id.substr(1), 15))
        violation(request, "device id \"" + device_id + "\" is not e and 15 digits");
}

bool WeChatService::check_ticket(const Request& request, const std::string& what, const std::string& sent,
                                 const std::string& expected) {
    if (sent == expected) return true;
    violation(request, what + " \"" + sent + "\" is not the login's \"" + expected + "\"");
    return false;
}

bool WeChatService::alive(const Login& login) const { return login.state == LoginState::signed_in; }

// --- lookups (called with the mutex held) ----------------------------------------------

WeChatService::Login* WeChatService::find_uuid(const std::string& uuid) {
    for (auto& login : logins_)
        if (login->uuid == uuid) return login.get();
    return nullptr;
}

WeChatService::Login* WeChatService::find_sid(const std::string& wxsid) {
    if (wxsid.empty()) return nullptr;
    for (auto& login : logins_)
        if (login->wxsid == wxsid) return login.get();
    return nullptr;
}

WeChatService::Login* WeChatService::target(const std::string& uuid) {
    if (!uuid.empty()) return find_uuid(uuid);
    return logins_.empty() ? nullptr : logins_.back().get();
}

WeChatService::Login* WeChatService::current() { return current_ && alive(*current_) ? current_ : nullptr; }

// --- before login -----------------------------------------------------------------------

Reply WeChatService::home_page(const Request&) {
    Reply reply = text_reply("text/html; charset=utf-8",
                             "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>微信网页版</title>\n"
                             "</head>\n<body class=\"unlogin\">\n<div class=\"login\" id=\"login\">"
                             "<p>使用手机微信扫码登录</p></div>\n</body>\n</html>\n");
    const std::time_t later = std::time(nullptr) + 10L * 365 * 24 * 3600;
    for (const auto& [name, value] : home_cookies_)
        reply.headers.emplace_back("Set-Cookie", cookie_line(name, value, later));
    return reply;
}

Reply WeChatService::login_script(const Request& request) {
    check_home_cookies(request);
    Lock lock(mutex_);
    const std::string expected_redirect = "https://" + hosts_["web"] + kBase + "webwxnewloginpage";
    if (parameter(request.query, "appid") != kAppId) {
        violation(request, "appid is not " + std::string(kAppId));
        return javascript("window.QRLogin.code = 400; window.QRLogin.error = \"appid error\";");
    }
    if (parameter(request.query, "redirect_uri") != expected_redirect)
        violation(request, "redirect_uri is not " + expected_redirect);
    if (parameter(request.query, "fun") != "new") violation(request, "fun is not new");
    if (!all_digits(parameter(request.query, "_"), 13)) violation(request, "_ is not a 13-digit time stamp");
    auto login = std::make_unique<Login>();
    login->uuid = random_alnum(10) + "==";
    const std::string uuid = login->uuid;
    logins_.push_back(std::move(login));
    changed_.notify_all();
    return javascript("window.QRLogin.code = 200; window.QRLogin.uuid = \"" + uuid + "\";");
}

Reply WeChatService::login_poll(const Request& request) {
    check_home_cookies(request);
    Lock lock(mutex_);
    Login* login = find_uuid(parameter(request.query, "uuid"));
    if (!login) {
        violation(request, "poll for a uuid the login host never issued");
        return javascript("window.code=400;");
    }
    auto news = [&] {
        return stopping_ || login->state == LoginState::expired ||
               (login->state != LoginState::waiting && login->reported < 201) ||
               (login->state == LoginState::confirmed) || alive(*login);
    };
    changed_.wait_until(lock, deadline(login_hold_ms_), news);
    if (login->state == LoginState::expired) return javascript("window.code=400;");
    if ((login->state == LoginState::scanned || login->state == LoginState::confirmed) && login->reported < 201) {
        login->reported = 201;
        return javascript("window.code=201;window.userAvatar = 'data:img/jpg;base64," + avatar_base64() + "';");
    }
    if (login->state == LoginState::confirmed) {
        login->reported = 200;
        return javascript("window.code=200;\nwindow.redirect_uri=\"" + login->redirect_uri + "\";");
    }
    if (login->state != LoginState::waiting && login->state != LoginState::scanned)
        return javascript("window.code=400;");
    return javascript("window.code=408;");
}

Reply WeChatService::qr_code(const Request& request) {
    const std::string uuid = percent_decode(request.path.substr(std::string("/qrcode/").size()));
    std::string qr_host;
    {
        std::lock_guard lock(mutex_);
        if (!find_uuid(uuid)) {
            violation(request, "QR code of a uuid the login host never issued");
            return not_found();
        }
        qr_host = hosts_["qr"];
    }
    if (request.has_header("Cookie")) violation(request, "the QR picture is fetched without cookies");
    Reply reply = text_reply("image/png", qr_png("https://" + qr_host + "/l/" + uuid));
    reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

Reply WeChatService::ticket(const Request& request) {
    check_home_cookies(request);
    const Reply refused = text_reply("text/plain; charset=utf-8",
                                     "<error><ret>1203</ret><message>当前登录环境异常。为了你的帐号安全，"
                                     "暂时不能登录web微信。</message></error>");
    Lock lock(mutex_);
    Login* login = find_uuid(parameter(request.query, "uuid"));
    if (!login) {
        violation(request, "ticket request for a uuid the login host never issued");
        return refused;
    }
    if (alive(*login) || login->state == LoginState::logged_out || login->state == LoginState::disconnected)
        return refused;  // a ticket serves once
    if (login->state != LoginState::confirmed) {
        violation(request, "ticket request before the login was confirmed");
        return refused;
    }
    if (!check_ticket(request, "ticket", parameter(request.query, "ticket"), login->ticket)) return refused;
    if (request.query != login->ticket_query)
        violation(request, "query \"" + request.query + "\" is not the redirect address's \"" + login->ticket_query + "\"");
    if (request.listener != login->host) {
        violation(request, "ticket request on " + request.listener + ", the redirect address names " + login->host);
        return refused;
    }
    sign_in(*login);
    Reply reply = text_reply("text/plain; charset=utf-8",
                             "<error><ret>0</ret><message></message><skey>" + login->skey + "</skey><wxsid>" +
                                 login->wxsid + "</wxsid><wxuin>" + login->wxuin + "</wxuin><pass_ticket>" +
                                 login->pass_ticket + "</pass_ticket><isgrayscale>1</isgrayscale></error>");
    for (const std::string& line : session_cookie_lines(*login)) reply.headers.emplace_back("Set-Cookie", line);
    return reply;
}

void WeChatService::sign_in(Login& login) {
    login.state = LoginState::signed_in;
    login.skey = "@crypt_" + random_hex(8) + "_" + random_hex(32);
    login.wxsid = random_alnum(16);
    login.wxuin = random_digits(10);
    // The service hands the pass ticket out already percent-encoded.
    login.pass_ticket = random_alnum(12) + "%2B" + random_alnum(20) + "%2F" + random_alnum(24);
    login.user_name = "@" + random_hex(32);
    const long long now = std::time(nullptr);
    login.sync_key = {{1, std::stoll("69" + random_digits(7))}, {2, std::stoll("69" + random_digits(7))},
                      {3, std::stoll("69" + random_digits(7))}, {1000, now}};
    current_ = &login;
    while (!unassigned_.empty()) {
        login.pending.push_back(std::move(unassigned_.front()));
        unassigned_.pop_front();
    }
    changed_.notify_all();
}

std::vector<std::string> WeChatService::session_cookie_lines(Login& login) {
    const std::time_t now = std::time(nullptr);
    const std::time_t later = now + 12 * 3600;
    const std::vector<std::pair<std::string, std::string>> cookies = {
        {"wxuin", login.wxuin},
        {"wxsid", login.wxsid},
        {"wxloadtime", std::to_string(now)},
        {"mm_lang", "zh_CN"},
        {"webwx_data_ticket", "gSc" + random_alnum(16) + "+" + random_alnum(4) + "/" + random_alnum(3)},
        {"webwxuvid", random_hex(64)},
        {"webwx_auth_ticket", "CIsBE" + random_alnum(40) + "=="},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : cookies) {
        login.cookies.emplace_back(name, value);
        lines.push_back(cookie_line(name, value, later, name == "webwx_auth_ticket" ? "; Secure; HttpOnly" : ""));
    }
    return lines;
}

// --- the signed-in session --------------------------------------------------------------

Json WeChatService::sync_key_json(const Login& login) const {
    Json list = Json::array();
    for (const auto& [key, value] : login.sync_key) list.push_back({{"Key", key}, {"Val", value}});
    return {{"Count", login.sync_key.size()}, {"List", list}};
}

std::string WeChatService::sync_key_text(const Login& login) const {
    std::string text;
    for (const auto& [key, value] : login.sync_key)
        text += (text.empty() ? "" : "|") + std::to_string(key) + "_" + std::to_string(value);
    return text;
}

void WeChatService::advance_sync_key(Login& login) {
    const long long now = std::time(nullptr);
    std::vector<std::pair<long long, long long>> next;
    for (long long key : {1LL, 2LL, 3LL, 11LL, 201LL, 1000LL, 1001LL}) {
        auto old = std::find_if(login.sync_key.begin(), login.sync_key.end(),
                                [key](const auto& pair) { return pair.first == key; });
        const long long base = old != login.sync_key.end() ? old->second : (key >= 1000 ? now : 690000000LL + key);
        next.emplace_back(key, key == 1000 || key == 201 ? std::max(now, base + 1) : base + 1 + (key % 3));
    }
    login.sync_key = std::move(next);
}

Json WeChatService::contact_json(const std::string& user_name, const std::string& nick_name) const {
    return {{"Uin", 0}, {"UserName", user_name}, {"NickName", nick_name},
            {"HeadImgUrl", std::string(kBase) + "webwxgeticon?seq=0&username=" + user_name},
            {"ContactFlag", 3}, {"MemberCount", 0}, {"MemberList", Json::array()}, {"RemarkName", ""},
            {"HideInputBarFlag", 0}, {"Sex", 0}, {"Signature", ""}, {"VerifyFlag", 0}, {"OwnerUin", 0},
            {"PYInitial", ""}, {"PYQuanPin", ""}, {"RemarkPYInitial", ""}, {"RemarkPYQuanPin", ""},
            {"StarFriend", 0}, {"AppAccountFlag", 0}, {"Statues", 0}, {"AttrStatus", 0}, {"Province", ""},
            {"City", ""}, {"Alias", ""}, {"SnsFlag", 0}, {"UniFriend", 0}, {"DisplayName", ""},
            {"ChatRoomId", 0}, {"KeyWord", ""}, {"EncryChatRoomId", ""}, {"IsOwner", 0}};
}

Json WeChatService::user_json(const Login& login) const {
    return {{"Uin", std::stoll(login.wxuin)},
            {"UserName", login.user_name},
            {"NickName", login.nick_name},
            {"HeadImgUrl", std::string(kBase) + "webwxgeticon?seq=1&username=" + login.user_name +
                               "&skey=" + login.skey},
            {"RemarkName", ""}, {"PYInitial", ""}, {"PYQuanPin", ""}, {"RemarkPYInitial", ""},
            {"RemarkPYQuanPin", ""}, {"HideInputBarFlag", 0}, {"StarFriend", 0}, {"Sex", 1},
            {"Signature", ""}, {"AppAccountFlag", 0}, {"VerifyFlag", 0}, {"ContactFlag", 0},
            {"WebWxPluginSwitch", 0}, {"HeadImgFlag", 1}, {"SnsFlag", 17}};
}

Reply WeChatService::init(const Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    const Json base = body.is_object() && body.contains("BaseRequest") ? body["BaseRequest"] : Json();
    Lock lock(mutex_);
    Login* login = find_sid(json_text(base, "Sid"));
    Json refused = {{"BaseResponse", {{"Ret", 1101}, {"ErrMsg", ""}}}, {"Count", 0},
                    {"ContactList", Json::array()}, {"SyncKey", {{"Count", 0}, {"List", Json::array()}}},
                    {"User", Json::object()}};
    if (!login) {
        violation(request, "init with a wxsid of no login");
        return json_reply(refused);
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    if (!base["Uin"].is_string()) violation(request, "Uin is not a string");
    check_device_id(request, json_text(base, "DeviceID"));
    bool ok = check_ticket(request, "Uin", json_text(base, "Uin"), login->wxuin);
    ok = check_ticket(request, "Skey", json_text(base, "Skey"), login->skey) && ok;
    ok = check_ticket(request, "pass_ticket", raw_parameter(request.query, "pass_ticket"), login->pass_ticket) && ok;
    if (!ok || !alive(*login)) return json_reply(refused);

    login->initialised = true;
    Json contacts = Json::array({contact_json(pay_account_, "微信支付"), contact_json(contact_, "老顾客")});
    const long long now = std::time(nullptr);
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
    const std::string renewed = "gSc" + random_alnum(16) + "+" + random_alnum(4) + "/" + random_alnum(3);
    login->cookies.erase(std::remove_if(login->cookies.begin(), login->cookies.end(),
                                        [](const auto& item) { return item.first == "wxloadtime"; }),
                         login->cookies.end());
    login->deleted.insert("wxloadtime");
    for (auto& item : login->cookies)
        if (item.first == "webwx_data_ticket") item.second = renewed;
    reply.headers.emplace_back("Set-Cookie", "wxloadtime=deleted; Domain=127.0.0.1; Path=/; Expires=Thu, 01-Jan-1970 00:00:01 GMT");
    reply.headers.emplace_back("Set-Cookie", cookie_line("webwx_data_ticket", renewed, now + 12 * 3600));
    changed_.notify_all();
    return reply;
}

Reply WeChatService::sync_check(const Request& request) {
    auto answer = [](int retcode, int selector) {
        return javascript("window.synccheck={retcode:\"" + std::to_string(retcode) + "\",selector:\"" +
                          std::to_string(selector) + "\"}");
    };
    const std::string& query = request.query;
    Lock lock(mutex_);
    Login* login = find_sid(parameter(query, "sid"));
    if (!login) {
        violation(request, "sync check with a wxsid of no login");
        return answer(1101, 0);
    }
    const std::string push = login->host == "web" ? "push" : "push_secondary";
    if (request.listener != push)
        violation(request, "sync check on " + request.listener + ", the login on " + login->host + " uses " + push);
    const std::string referer = "https://" + hosts_[login->host] + "/";
    if (request.header("Referer") != referer) violation(request, "Referer is not " + referer);
    check_session_cookies(request, *login);
    check_device_id(request, parameter(query, "deviceid"));
    if (!all_digits(parameter(query, "r"), 13) || !all_digits(parameter(query, "_"), 13))
        violation(request, "r and _ are not 13-digit time stamps");
    bool ok = check_ticket(request, "skey", parameter(query, "skey"), login->skey);
    ok = check_ticket(request, "uin", parameter(query, "uin"), login->wxuin) && ok;
    if (!ok) return answer(1101, 0);
    if (login->initialised) check_ticket(request, "synckey", parameter(query, "synckey"), sync_key_text(*login));

    auto news = [&] { return stopping_ || !login->pending.empty() || !alive(*login); };
    changed_.wait_until(lock, deadline(sync_hold_ms_), news);
    if (login->state == LoginState::disconnected) return answer(login->retcode, 0);
    if (!alive(*login)) return answer(1101, 0);
    return answer(0, login->pending.empty() ? 0 : 2);
}

Reply WeChatService::sync(const Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    const Json base = body.is_object() && body.contains("BaseRequest") ? body["BaseRequest"] : Json();
    Lock lock(mutex_);
    Login* login = find_sid(json_text(base, "Sid"));
    Json refused = {{"BaseResponse", {{"Ret", 1101}, {"ErrMsg", ""}}}, {"AddMsgCount", 0},
                    {"AddMsgList", Json::array()}, {"ModContactCount", 0}, {"ModContactList", Json::array()},
                    {"SyncKey", {{"Count", 0}, {"List", Json::array()}}}};
    if (!login) {
        violation(request, "sync with a wxsid of no login");
        return json_reply(refused);
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    check_device_id(request, json_text(base, "DeviceID"));
    if (!base["Uin"].is_number_integer()) violation(request, "Uin is not a number");
    const Json& rr = body.contains("rr") ? body["rr"] : Json();
    if (!rr.is_number_integer() || rr.get<long long>() >= 0) violation(request, "rr is not a negative number");
    bool ok = check_ticket(request, "Uin", json_text(base, "Uin"), login->wxuin);
    ok = check_ticket(request, "Skey", json_text(base, "Skey"), login->skey) && ok;
    ok = check_ticket(request, "sid", parameter(request.query, "sid"), login->wxsid) && ok;
    ok = check_ticket(request, "skey", parameter(request.query, "skey"), login->skey) && ok;
    ok = check_ticket(request, "pass_ticket", raw_parameter(request.query, "pass_ticket"), login->pass_ticket) && ok;
    if (!ok || !alive(*login)) return json_reply(refused);
    const Json sent_key = body.contains("SyncKey") ? body["SyncKey"] : Json();
    if (sent_key != sync_key_json(*login))
        violation(request, "SyncKey " + sent_key.dump() + " is not the current " + sync_key_json(*login).dump());

    Json messages = Json::array();
    for (Json& message : login->pending) {
        message["ToUserName"] = login->user_name;
        if (message["MsgType"] == 3) login->pictures.insert(message["MsgId"].get<std::string>());
        messages.push_back(std::move(message));
    }
    login->pending.clear();
    advance_sync_key(*login);
    const Json key = sync_key_json(*login);
    return json_reply({{"BaseResponse", {{"Ret", 0}, {"ErrMsg", ""}}},
                       {"AddMsgCount", messages.size()},
                       {"AddMsgList", messages},
                       {"ModContactCount", 0},
                       {"ModContactList", Json::array()},
                       {"DelContactCount", 0},
                       {"DelContactList", Json::array()},
                       {"ModChatRoomMemberCount", 0},
                       {"ModChatRoomMemberList", Json::array()},
                       {"Profile", {{"BitFlag", 0}, {"UserName", {{"Buff", ""}}}, {"NickName", {{"Buff", ""}}},
                                    {"BindUin", 0}, {"BindEmail", {{"Buff", ""}}}, {"BindMobile", {{"Buff", ""}}},
                                    {"Status", 0}, {"Sex", 0}, {"PersonalCard", 0}, {"Alias", ""},
                                    {"HeadImgUpdateFlag", 0}, {"HeadImgUrl", ""}, {"Signature", ""}}},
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
    if (!login->pictures.count(msg_id) || picture == pictures_.end()) {
        violation(request, "picture of a MsgID this login never received");
        return not_found();
    }
    return text_reply("image/jpeg", picture->second);
}

Reply WeChatService::logout(const Request& request) {
    Lock lock(mutex_);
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
    if (ok && alive(*login)) {
        login->state = LoginState::logged_out;
        if (current_ == login) current_ = nullptr;
        changed_.notify_all();
    }
    return text_reply("text/html", "");
}

// --- control ----------------------------------------------------------------------------

namespace {
ControlResult refusal(int status, std::string error) { return {status, std::move(error), Json::object()}; }
}  // namespace

ControlResult WeChatService::scan(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    Login* login = target(uuid);
    if (!login) return refusal(409, "no such uuid");
    if (login->state == LoginState::waiting) login->state = LoginState::scanned;
    else if (login->state != LoginState::scanned)
        return refusal(409, std::string("the login is ") + state_name(login->state));
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}}};
}

ControlResult WeChatService::confirm(const std::string& uuid, const std::string& host, const std::string& nick_name) {
    if (host != "web" && host != "web_secondary") return refusal(400, "host is web or web_secondary");
    std::lock_guard lock(mutex_);
    Login* login = target(uuid);
    if (!login) return refusal(409, "no such uuid");
    if (login->state != LoginState::waiting && login->state != LoginState::scanned)
        return refusal(409, std::string("the login is ") + state_name(login->state));
    login->state = LoginState::confirmed;
    login->host = host;
    if (!nick_name.empty()) login->nick_name = nick_name;
    login->ticket = "A" + random_alnum(23) + "@qrticket_0";
    login->ticket_query = "ticket=" + login->ticket + "&uuid=" + login->uuid + "&lang=zh_CN&scan=" +
                          std::to_string(std::time(nullptr));
    login->redirect_uri = "https://" + hosts_[host] + kBase + "webwxnewloginpage?" + login->ticket_query;
    changed_.notify_all();
    return {200, "", {{"uuid", login->uuid}, {"redirect_uri", login->redirect_uri}}};
}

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

void WeChatService::set_hold(std::optional<int> login_ms, std::optional<int> sync_ms) {
    std::lock_guard lock(mutex_);
    if (login_ms) login_hold_ms_ = *login_ms;
    if (sync_ms) sync_hold_ms_ = *sync_ms;
}

ControlResult WeChatService::push(const Json& body) {
    const Json list = body.is_object() && body.contains("messages") ? body["messages"] : Json::array({body});
    if (!list.is_array() || list.empty()) return refusal(400, "messages is a list of message objects");
    std::lock_guard lock(mutex_);
    std::vector<Json> built;
    for (const Json& message : list) {
        std::string error;
        std::vector<Json> entries = build_messages(message, &error);
        if (!error.empty()) return refusal(error.rfind("no ", 0) == 0 ? 409 : 400, error);
        for (Json& entry : entries) built.push_back(std::move(entry));
    }
    Json reply = Json::array();
    Login* login = current();
    for (Json& entry : built) {
        reply.push_back({{"msg_id", entry["MsgId"]}, {"msg_type", entry["MsgType"]}, {"content", entry["Content"]}});
        (login ? login->pending : unassigned_).push_back(std::move(entry));
    }
    changed_.notify_all();
    return {200, "", {{"messages", reply}}};
}

Json WeChatService::message_entry(int msg_type, const std::string& from, const std::string& content) {
    const std::string msg_id = std::to_string(next_msg_id_++);
    return {{"MsgId", msg_id}, {"FromUserName", from}, {"ToUserName", ""}, {"MsgType", msg_type},
            {"Content", content}, {"Status", 3}, {"ImgStatus", msg_type == 3 ? 2 : 1},
            {"CreateTime", std::time(nullptr)}, {"VoiceLength", 0}, {"PlayLength", 0}, {"FileName", ""},
            {"FileSize", ""}, {"MediaId", ""}, {"Url", ""}, {"AppMsgType", msg_type == 49 ? 5 : 0},
            {"StatusNotifyCode", 0}, {"StatusNotifyUserName", ""},
            {"RecommendInfo", {{"UserName", ""}, {"NickName", ""}, {"QQNum", 0}, {"Province", ""}, {"City", ""},
                               {"Content", ""}, {"Signature", ""}, {"Alias", ""}, {"Scene", 0},
                               {"VerifyFlag", 0}, {"AttrStatus", 0}, {"Sex", 0}, {"Ticket", ""}, {"OpCode", 0}}},
            {"ForwardFlag", 0}, {"AppInfo", {{"AppID", ""}, {"Type", 0}}}, {"HasProductId", 0}, {"Ticket", ""},
            {"ImgHeight", msg_type == 3 ? 96 : 0}, {"ImgWidth", msg_type == 3 ? 96 : 0}, {"SubMsgType", 0},
            {"NewMsgId", std::stoll(msg_id)}, {"OriContent", ""}, {"EncryFileName", ""}};
}

Json WeChatService::receipt_entry(const Json& message) {
    const int layout = message.value("layout", 1);
    std::string amount = json_text(message, "amount", "0.01");
    const long long cents = amount_cents(amount);
    if (cents >= 0 && message.contains("amount") && message["amount"].is_number()) amount = cents_text(cents);
    if (cents >= 0) {
        ++receipt_count_;
        receipt_cents_ += cents;
    }
    const std::string count = std::to_string(receipt_count_);
    const std::string total = cents_text(receipt_cents_);
    std::string content;
    if (layout == 2) {
        std::string order_no = json_text(message, "order_no");
        if (order_no.empty()) order_no = "4200" + random_digits(24);
        content = receipt_with_order(amount, json_text(message, "remark", "顾客"),
                                     json_text(message, "time_text", local_time_text(std::time(nullptr))), order_no,
                                     json_text(message, "summary", "今日已收款" + count + "笔，共计￥" + total));
    } else {
        std::string timestamp = json_text(message, "timestamp");
        if (timestamp.empty()) {
            last_timestamp_ = std::max<long long>(std::time(nullptr), last_timestamp_ + 1);
            timestamp = std::to_string(last_timestamp_);
        }
        content = receipt_with_timestamp(amount, json_text(message, "remark"),
                                         json_text(message, "summary", "今日第" + count + "笔收款，共计￥" + total),
                                         timestamp);
    }
    last_receipt_ = content;
    Json entry = message_entry(49, pay_account_, content);
    entry["FileName"] = (layout == 2 ? "收款到账" : "微信支付收款") + amount + "元";
    return entry;
}

std::vector<Json> WeChatService::build_messages(const Json& message, std::string* error) {
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) {
        *error = "a message object has a kind";
        return {};
    }
    const std::string kind = message["kind"];
    if (kind == "receipt") {
        const int layout = message.value("layout", 1);
        const int copies = message.value("copies", 1);
        if (layout != 1 && layout != 2) *error = "layout is 1 or 2";
        if (copies < 1 || copies > 1000) *error = "copies is 1 to 1000";
        if (!error->empty()) return {};
        std::vector<Json> entries = {receipt_entry(message)};
        for (int i = 1; i < copies; ++i) entries.push_back(message_entry(49, pay_account_, last_receipt_));
        return entries;
    }
    if (kind == "repeat_last") {
        if (last_receipt_.empty()) {
            *error = "no receipt was sent yet";
            return {};
        }
        return {message_entry(49, pay_account_, last_receipt_)};
    }
    if (kind == "text") return {message_entry(1, contact_, escape_content(json_text(message, "content")))};
    if (kind == "picture") {
        const std::string picture = avatar_jpeg();
        Json entry = message_entry(3, contact_, picture_content(picture.size()));
        pictures_[entry["MsgId"].get<std::string>()] = picture;
        return {entry};
    }
    if (kind == "friend_request") {
        const std::string nick_name = json_text(message, "nick_name", "新朋友");
        const std::string ticket = json_text(message, "ticket", "v2_" + random_hex(64) + "@stranger");
        const std::string user_name = json_text(message, "user_name", "@" + random_hex(64));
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
    if (kind == "raw") {
        if (!message.contains("msg_type") || !message["msg_type"].is_number_integer()) {
            *error = "raw messages have a numeric msg_type";
            return {};
        }
        return {message_entry(message["msg_type"].get<int>(), contact_, json_text(message, "content"))};
    }
    *error = "unknown kind " + kind;
    return {};
}

Json WeChatService::status() {
    std::lock_guard lock(mutex_);
    Json login_json = nullptr;
    if (!logins_.empty()) {
        const Login& login = *logins_.back();
        std::string cookies;
        for (const auto& [name, value] : login.cookies) cookies += (cookies.empty() ? "" : "; ") + name + "=" + value;
        login_json = {{"uuid", login.uuid}, {"state", state_name(login.state)}, {"host", login.host},
                      {"skey", login.skey}, {"wxsid", login.wxsid}, {"wxuin", login.wxuin},
                      {"pass_ticket", login.pass_ticket}, {"user_name", login.user_name},
                      {"nick_name", login.nick_name}, {"sync_key", sync_key_text(login)},
                      {"cookies", cookies}, {"redirect_uri", login.redirect_uri},
                      {"initialised", login.initialised}, {"pending", login.pending.size()}};
    }
    std::string home;
    for (const auto& [name, value] : home_cookies_) home += (home.empty() ? "" : "; ") + name + "=" + value;
    return {{"uuid", logins_.empty() ? Json(nullptr) : Json(logins_.back()->uuid)},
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
    for (const auto& login : logins_) list.push_back({login->uuid, login->state, login->initialised, login->created});
    return list;
}

}  // namespace sandbox
