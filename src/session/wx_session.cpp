#include "session/wx_session.h"

#include <mutex>
#include <thread>
#include <utility>

#include "http/inet_fetch.h"

namespace lanhe {

namespace {

// Cuts the request given `token` short once `limit` has passed on `clock`, unless it ended
// first.
class Deadline {
public:
    Deadline(CancelToken& token, std::chrono::milliseconds limit, Clock& clock)
        : watchdog_([this, &token, limit, &clock] {
              if (clock.sleep_for(limit, ended_)) {
                  token.cancel();
              }
          }) {}
    ~Deadline() {
        ended_.request_stop();
        watchdog_.join();
    }

private:
    StopSignal ended_;
    std::thread watchdog_;  // last, so that it starts once the rest exists
};

}  // namespace

WxSession::WxSession(ServiceHosts hosts, HttpSettings http, Clock& clock, PhraseSpeaker speak,
                     std::chrono::milliseconds logout_time_limit)
    : hosts_(std::move(hosts)),
      http_(std::move(http)),
      clock_(clock),
      speak_(speak ? std::move(speak) : PhraseSpeaker([](const Text&) {})),
      logout_time_limit_(logout_time_limit) {}

WxSession::~WxSession() = default;

void WxSession::destroy() {
    std::lock_guard hold(lock_);
    for (Text* field : {&cookie_text, &redirect_uri, &push_host, &skey, &wxsid, &wxuin,
                        &pass_ticket, &session_host, &nick_name, &user_name, &sync_key}) {
        field->clear();
    }
    init_contacts.clear();
}

std::unique_ptr<WxSession> WxSession::copy() const {
    auto twin = std::make_unique<WxSession>(hosts_, http_, clock_, speak_, logout_time_limit_);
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
    twin->init_contacts = init_contacts;
    return twin;
}

Text WxSession::get_cookies() const {
    std::lock_guard hold(lock_);
    return cookie_text;
}

bool WxSession::last_sync_check_replied() const {
    return last_check_replied_;
}

long long WxSession::last_sync_check_retcode() const {
    return last_check_retcode_;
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
    CancelToken give_up;
    options.cancel = &give_up;
    const Deadline deadline(give_up, logout_time_limit_, clock_);
    // The reply tells the program nothing it needs.
    http_fetch_inet(http_,
                    "https://" + session_host +
                        "/cgi-bin/mmwebwx-bin/webwxlogout?redirect=1&type=0&skey=" + skey,
                    options);
}

}  // namespace lanhe
