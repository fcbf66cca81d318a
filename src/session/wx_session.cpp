#include "session/wx_session.h"

#include <utility>

#include "http/inet_fetch.h"
#include "voice/speech_cache.h"

namespace lanhe {

namespace {

void speak_alone(const Text& phrase) {
    speak_text(phrase);
}

}  // namespace

WxSession::WxSession(ServiceHosts hosts, PhraseSpeaker speak)
    : hosts_(std::move(hosts)), speak_(speak ? std::move(speak) : PhraseSpeaker(speak_alone)) {}

WxSession::~WxSession() = default;

void WxSession::destroy() {
    std::lock_guard hold(lock_);
    for (Text* field : {&cookie_text, &redirect_uri, &push_host, &skey, &wxsid, &wxuin,
                        &pass_ticket, &session_host, &nick_name, &user_name, &sync_key}) {
        field->clear();
    }
}

std::unique_ptr<WxSession> WxSession::copy() const {
    auto twin = std::make_unique<WxSession>(hosts_, speak_);
    std::lock_guard hold(lock_);
    twin->cookie_text = cookie_text;
    twin->redirect_uri = redirect_uri;
    twin->push_host = push_host;
    twin->skey = skey;
    twin->wxsid = wxsid;
    twin->wxuin = wxuin;
    twin->pass_ticket = pass_ticket;
    twin->session_host = session_host;
    twin->nick_name = nick_name;
    twin->user_name = user_name;
    twin->sync_key = sync_key;
    return twin;
}

Text WxSession::get_cookies() const {
    std::lock_guard hold(lock_);
    return cookie_text;
}

bool WxSession::last_sync_check_replied() const {
    return last_check_replied_;
}

void WxSession::logout() {
    if (logged_out_.exchange(true)) {
        return;
    }
    // A sync check held open by the service would keep the lock for half a minute: end it
    // (and fail every later request of the session at once), then take the session.
    cancel_.cancel();
    std::lock_guard hold(lock_);
    InetFetchOptions options;
    options.method = 1;
    options.body_text = "sid=" + wxsid + "&uin=" + wxuin;
    options.cookies = &cookie_text;
    // The reply tells the program nothing it needs.
    http_fetch_inet(
        "https://" + session_host + "/cgi-bin/mmwebwx-bin/webwxlogout?redirect=1&type=0&skey=" + skey,
        options);
}

}  // namespace lanhe
