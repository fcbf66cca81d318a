// QR login: the login code and its picture, then polling until the phone has confirmed.
#include <algorithm>
#include <mutex>

#include "http/inet_fetch.h"
#include "http/winhttp_fetch.h"
#include "session/identifiers.h"
#include "session/reply_values.h"
#include "session/wx_session.h"
#include "text/base64.h"
#include "text/reply_text.h"

namespace lanhe {

namespace {

// The body as text up to its first zero byte, bytes unchanged (an empty body, as after a
// failed request, has no data to point at).
Text text_up_to_zero(const Bytes& body) {
    return Text(body.begin(), std::find(body.begin(), body.end(), std::uint8_t{0}));
}

}  // namespace

Bytes WxSession::get_qr_code(Text& uuid, NetworkFailure* failure) {
    std::lock_guard hold(lock_);
    NetworkFailure failed = NetworkFailure::none;
    // The home page only hands out the first cookies; they replace whatever was held.
    Text home_cookies;
    InetFetchOptions home;
    home.cookies_out = &home_cookies;
    home.cancel = &cancel_;
    home.failure_out = &failed;
    http_fetch_inet(http_, "https://" + hosts_.web + "/", home);
    cookie_text = home_cookies;

    WinHttpFetchOptions script;
    script.cookies = &cookie_text;
    script.cancel = &cancel_;
    NetworkFailure script_failed = NetworkFailure::none;
    script.failure_out = &script_failed;
    const Text reply = http_fetch_winhttp(
        http_,
        "https://" + hosts_.login +
            "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" + hosts_.web +
            "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=" +
            make_time_stamp(),
        script);
    // The home page's failure says more than the script's, which only follows from it.
    if (failed == NetworkFailure::none) {
        failed = script_failed;
    }
    if (failure) {
        *failure = failed;
    }
    if (reply.find("200") == Text::npos) {
        return {};
    }
    uuid = text_between(reply, "\"", "\"");

    InetFetchOptions picture;
    picture.cancel = &cancel_;
    picture.failure_out = failure;
    return http_fetch_inet(http_, "https://" + hosts_.qr + "/qrcode/" + uuid, picture);
}

int WxSession::poll_login(const Text& uuid, Text& polling_cookies, Bytes& avatar,
                          NetworkFailure* failure, bool pushed) {
    // Only the caller's texts take part in the request, so the session stays free for others
    // until the reply names the next address.
    InetFetchOptions options;
    options.cookies = &polling_cookies;
    options.cancel = &cancel_;
    options.failure_out = failure;
    const Text reply = text_up_to_zero(http_fetch_inet(
        http_,
        "https://" + hosts_.login + "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" + uuid +
            (pushed ? "&tip=1&r=" : "&tip=0&r=") + random_digits(9) + "&_=" + make_time_stamp(),
        options));

    const int result = first_login_code(reply);
    if (result == LOGIN_SCANNED) {
        avatar = base64_decode(text_between(reply, "base64,", "'"), false);
    } else if (result == LOGIN_CONFIRMED) {
        store_confirmed_login(reply);
    }
    return result;
}

void WxSession::store_confirmed_login(const Text& reply) {
    std::lock_guard hold(lock_);
    redirect_uri = text_between(reply, "redirect_uri=\"", "\"");
    session_host = text_between(redirect_uri, "//", "/");
    push_host = session_host == hosts_.web ? hosts_.push : hosts_.push_secondary;
}

}  // namespace lanhe
