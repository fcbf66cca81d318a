// The web-chat service before and at sign-in: home page, login script, login polls, QR
// picture and the ticket exchange.
#include "wechat_service.h"

#include <ctime>
#include <functional>

#include "avatar.h"
#include "qr_picture.h"
#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

Reply WeChatService::home_page(const Request&) {
    Reply reply = text_reply(
        "text/html; charset=utf-8",
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>微信网页版</title>\n"
        "</head>\n<body class=\"unlogin\">\n<div class=\"login\" id=\"login\">"
        "<p>使用手机微信扫码登录</p></div>\n</body>\n</html>\n");
    const std::time_t later = std::time(nullptr) + 10L * 365 * 24 * 3600;
    for (const auto& [name, value] : home_cookies_)
        reply.headers.emplace_back("Set-Cookie", cookie_line(name, value, later));
    return reply;
}

// Issues a uuid and a waiting login for it. Only a wrong appid stops the request; the other
// mistakes go to violation() and a uuid is issued all the same.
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
    // Milliseconds since 1970 have 13 digits, as 1700000000000 does; a time in seconds, with 10,
    // is reported.
    if (!all_digits(parameter(request.query, "_"), 13))
        violation(request, "_ is not a 13-digit time stamp");
    // Kept on the heap, so the Login pointers that polls and current_ hold stay good when logins_
    // grows. The uuid is copied out because the move below leaves login empty.
    auto login = std::make_unique<Login>();
    login->uuid = random_alnum(10) + "==";
    const std::string uuid = login->uuid;
    logins_.push_back(std::move(login));
    changed_.notify_all();
    return javascript("window.QRLogin.code = 200; window.QRLogin.uuid = \"" + uuid + "\";");
}

// A long poll: the request is held until the login has news or the hold runs out. A login
// confirmed without a scan takes two polls, the first answered 201 with the avatar, the second 200
// with the redirect address; reported remembers what the client was told last.
Reply WeChatService::login_poll(const Request& request) {
    check_home_cookies(request);
    Lock lock(mutex_);
    Login* login = find_uuid(parameter(request.query, "uuid"));
    if (!login) {
        violation(request, "poll for a uuid the login host never issued");
        return javascript("window.code=400;");
    }
    const std::string tip = login->account_uin.empty() ? "0" : "1";
    if (parameter(request.query, "tip") != tip) violation(request, "tip is not " + tip);
    // A scan is news only until 201 has been handed out, so the next poll waits for the
    // confirmation; a confirmed login is news at once. stopping_ lets held requests end.
    auto news = [&] {
        return stopping_ || login->state == LoginState::expired ||
               (login->state != LoginState::waiting && login->reported < 201) ||
               (login->state == LoginState::confirmed) || alive(*login);
    };
    // The wait gives up mutex_ meanwhile, which is what lets scan(), confirm() and expire() in.
    // The condition is tested before the first sleep too, so a change between two polls is not
    // missed.
    changed_.wait_until(lock, deadline(login_hold_ms_), news);
    if (login->state == LoginState::expired) return javascript("window.code=400;");
    if ((login->state == LoginState::scanned || login->state == LoginState::confirmed) &&
        login->reported < 201) {
        login->reported = 201;
        return javascript("window.code=201;window.userAvatar = 'data:img/jpg;base64," +
                          avatar_base64() + "';");
    }
    if (login->state == LoginState::confirmed) {
        login->reported = 200;
        return javascript("window.code=200;\nwindow.redirect_uri=\"" + login->redirect_uri + "\";");
    }
    if (login->state != LoginState::waiting && login->state != LoginState::scanned)
        return javascript("window.code=400;");
    // Still waiting or scanned, with nothing new to tell: the hold ran out or the service is
    // stopping.
    return javascript("window.code=408;");
}

// Needs a path that begins with /qrcode/, as the prefix is cut off by its length. The rest is
// percent-decoded because a uuid ends in "==", which may arrive as %3D%3D.
Reply WeChatService::qr_code(const Request& request) {
    const std::string uuid = percent_decode(request.path.substr(std::string("/qrcode/").size()));
    std::string qr_host;
    {
        // Held just for the lookup and the host name, so drawing the PNG does not keep polls and
        // control calls waiting.
        std::lock_guard lock(mutex_);
        if (!find_uuid(uuid)) {
            violation(request, "QR code of a uuid the login host never issued");
            return not_found();
        }
        qr_host = hosts_["qr"];
    }
    if (request.has_header("Cookie"))
        violation(request, "the QR picture is fetched without cookies");
    Reply reply = text_reply("image/png", qr_png("https://" + qr_host + "/l/" + uuid));
    reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

// Trades the ticket of a confirmed login for session keys and cookies. After a wrong ticket or a
// wrong listener the login stays confirmed, so a correct request can still follow; a sign-in or an
// armed refusal uses the ticket up.
Reply WeChatService::ticket(const Request& request) {
    check_home_cookies(request);
    const Reply refused =
        text_reply("text/plain; charset=utf-8",
                   "<error><ret>1203</ret><message>当前登录环境异常。为了你的帐号安全，"
                   "暂时不能登录web微信。</message></error>");
    Lock lock(mutex_);
    Login* login = find_uuid(parameter(request.query, "uuid"));
    if (!login) {
        violation(request, "ticket request for a uuid the login host never issued");
        return refused;
    }
    if (alive(*login) || login->state == LoginState::logged_out ||
        login->state == LoginState::disconnected)
        return refused;  // a ticket serves once
    if (login->state != LoginState::confirmed) {
        violation(request, "ticket request before the login was confirmed");
        return refused;
    }
    if (!check_ticket(request, "ticket", parameter(request.query, "ticket"), login->ticket))
        return refused;
    if (refusal_) {
        // Copied, not bound by reference, since reset() on the next line destroys the stored
        // value.
        const auto [ret, message] = *refusal_;
        refusal_.reset();
        login->state = LoginState::logged_out;  // a refused login is over; its code serves no more
        return text_reply("text/plain; charset=utf-8", "<error><ret>" + std::to_string(ret) +
                                                           "</ret><message>" + message +
                                                           "</message></error>");
    }
    // A query that differs is only reported and the sign-in goes on, while a wrong listener below
    // ends the request.
    if (request.query != login->ticket_query)
        violation(request, "query \"" + request.query + "\" is not the redirect address's \"" +
                               login->ticket_query + "\"");
    if (request.listener != login->host) {
        violation(request, "ticket request on " + request.listener +
                               ", the redirect address names " + login->host);
        return refused;
    }
    // Comes before the reply is built, since it makes the skey, wxsid, wxuin and pass ticket that
    // the reply and the cookies carry.
    sign_in(*login);
    Reply reply =
        text_reply("text/plain; charset=utf-8",
                   "<error><ret>0</ret><message></message><skey>" + login->skey + "</skey><wxsid>" +
                       login->wxsid + "</wxsid><wxuin>" + login->wxuin + "</wxuin><pass_ticket>" +
                       login->pass_ticket + "</pass_ticket><isgrayscale>1</isgrayscale></error>");
    for (const std::string& line : session_cookie_lines(*login))
        reply.headers.emplace_back("Set-Cookie", line);
    return reply;
}

// Called with mutex_ held. A QR login's wxuin is 1,000,000,000 plus the hash of the nick name
// modulo 9,000,000,000, so it has ten digits and the same name means the same account; std::hash
// promises equal results only within one run of the program.
void WeChatService::sign_in(Login& login) {
    login.state = LoginState::signed_in;
    login.skey = "@crypt_" + random_hex(8) + "_" + random_hex(32);
    login.wxsid = random_alnum(16);
    // The account's number is the same at every sign-in of the account, as the service's is
    // (a push login signs its account in again); the user name ("@...") is new each time.
    login.wxuin = !login.account_uin.empty()
                      ? login.account_uin
                      : std::to_string(1'000'000'000 + std::hash<std::string>{}(login.nick_name) %
                                                           9'000'000'000ULL);
    // The service hands the pass ticket out already percent-encoded.
    login.pass_ticket = random_alnum(12) + "%2B" + random_alnum(20) + "%2F" + random_alnum(24);
    login.user_name = "@" + random_hex(32);
    const long long now = std::time(nullptr);
    login.sync_key = {{1, std::stoll("69" + random_digits(7))},
                      {2, std::stoll("69" + random_digits(7))},
                      {3, std::stoll("69" + random_digits(7))},
                      {1000, now}};
    // A borrowed pointer, as logins_ owns the login. It takes the place of an earlier current
    // login, whose state is not touched here.
    current_ = &login;
    // Messages pushed while nobody was signed in, moved oldest first so that the order of the
    // pushes is kept.
    while (!unassigned_.empty()) {
        login.pending.push_back(std::move(unassigned_.front()));
        unassigned_.pop_front();
    }
    changed_.notify_all();
}

// Also records each cookie in login.cookies, so a second call for the same login would add them
// all again. It has to follow sign_in(), which sets wxuin and wxsid.
std::vector<std::string> WeChatService::session_cookie_lines(Login& login) {
    const std::time_t now = std::time(nullptr);
    const std::time_t later = now + 12 * 3600;
    const std::vector<std::pair<std::string, std::string>> cookies = {
        {"wxuin", login.wxuin},
        {"wxsid", login.wxsid},
        {"wxloadtime", std::to_string(now)},
        {"mm_lang", "zh_CN"},
        {"webwx_data_ticket",
         "gSc" + random_alnum(16) + "+" + random_alnum(4) + "/" + random_alnum(3)},
        {"webwxuvid", random_hex(64)},
        {"webwx_auth_ticket", "CIsBE" + random_alnum(40) + "=="},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : cookies) {
        // push_login() later recognises the account by the webwx_auth_ticket stored here.
        login.cookies.emplace_back(name, value);
        lines.push_back(cookie_line(name, value, later,
                                    name == "webwx_auth_ticket" ? "; Secure; HttpOnly" : ""));
    }
    return lines;
}

}  // namespace sandbox
