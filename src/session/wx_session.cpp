#include "session/wx_session.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "http/inet_fetch.h"

namespace lanhe {

namespace {

void say_nothing(const Text&) {}

// The user is leaving: a logout that the network cannot deliver by then is given up, so that
// quitting never waits for a dead connection.
constexpr std::chrono::milliseconds LOGOUT_TIME_LIMIT{1500};

// Cuts the request given `token` short once `limit` has passed, unless it ended first.
class Deadline {
public:
    Deadline(CancelToken& token, std::chrono::milliseconds limit)
        : watchdog_([this, &token, limit] {
              std::unique_lock hold(mutex_);
              if (!ended_changed_.wait_for(hold, limit, [this] { return ended_; })) {
                  token.cancel();
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard hold(mutex_);
            ended_ = true;
        }
        ended_changed_.notify_one();
        watchdog_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
    std::thread watchdog_;  // last, so that it starts once the rest exists
};

}  // namespace

WxSession::WxSession(ServiceHosts hosts, PhraseSpeaker speak)
    : hosts_(std::move(hosts)), speak_(speak ? std::move(speak) : PhraseSpeaker(say_nothing)) {}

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
    CancelToken give_up;
    options.cancel = &give_up;
    const Deadline deadline(give_up, LOGOUT_TIME_LIMIT);
    // The reply tells the program nothing it needs.
    http_fetch_inet(
        "https://" + session_host + "/cgi-bin/mmwebwx-bin/webwxlogout?redirect=1&type=0&skey=" + skey,
        options);
}

}  // namespace lanhe
