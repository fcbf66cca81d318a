#pragma once
// The web-chat session: QR login, ticket exchange, init, sync check, sync and logout against
// the WeChat web interface, with the cookies, tickets and sync key that the steps hand on.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "http/http_settings.h"
#include "http/network_failure.h"
#include "http/request_abort.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "session/contacts.h"
#include "session/sync_message.h"
#include "session/sync_reply.h"
#include "text/types.h"

namespace lanhe {

// Results of poll_login.
inline constexpr int LOGIN_WAITING = 408;    // nothing has happened yet; poll again
inline constexpr int LOGIN_SCANNED = 201;    // scanned: the avatar holds the user's picture
inline constexpr int LOGIN_CONFIRMED = 200;  // confirmed: call complete_login next
inline constexpr int LOGIN_NO_CODE = 0;      // no code in the reply (or no reply); poll again
inline constexpr int LOGIN_EXPIRED = 400;    // the QR code is dead: fetch a fresh one

// Says a fixed phrase aloud; complete_login uses it for "登陆成功". An empty one says nothing.
using PhraseSpeaker = std::function<void(const Text& phrase)>;

class JsonObject;

// The user is leaving: a logout that the network cannot deliver by then is given up, so that
// quitting never waits for a dead connection.
inline constexpr std::chrono::milliseconds LOGOUT_TIME_LIMIT{1500};

// One web login from QR code to logout. Threads: the operations may be called from any
// thread; no two of them touch the session's texts at the same time, and logout cuts a
// sync check or sync of another thread short instead of waiting for it. The fields are
// plain members for the thread that owns the session; while another thread may be inside
// an operation, read them only through operations (get_cookies).
class WxSession {
public:
    // Every request goes to `hosts` with `http`; the logout's time limit runs on `clock`,
    // which must outlive the session.
    WxSession(ServiceHosts hosts, HttpSettings http, Clock& clock, PhraseSpeaker speak = {},
              std::chrono::milliseconds logout_time_limit = LOGOUT_TIME_LIMIT);
    ~WxSession();
    WxSession(const WxSession&) = delete;
    WxSession& operator=(const WxSession&) = delete;

    Text cookie_text;   // the session's cookies, merged after every request that sends them
    Text redirect_uri;  // the ticket address named when the phone confirmed
    Text push_host;     // host of the sync check
    Text skey;          // login tickets
    Text wxsid;
    Text wxuin;
    Text pass_ticket;
    Text session_host;  // host of every request after login
    Text nick_name;     // the signed-in user
    Text user_name;
    Text sync_key;  // "key_value" pairs joined by "|"
    // The contacts of the init reply, as the service described them.
    std::vector<Contact> init_contacts;

    // Empties every field.
    void destroy();
    // A new session on the same hosts with its own copy of every field.
    std::unique_ptr<WxSession> copy() const;

    // Fetches a login QR code: writes its uuid and returns its picture; empty on failure, and
    // then `failure`, when given, says what kept the network from answering (none when the
    // service answered with no code).
    Bytes get_qr_code(Text& uuid, NetworkFailure* failure = nullptr);
    // One poll of the login state; one of the LOGIN_* results. `polling_cookies` is sent and
    // merged; `avatar` is replaced when the result is LOGIN_SCANNED; `failure`, when given,
    // says why no reply came. `pushed`: the uuid is a push login's, which the phone confirms
    // without a scan (polled with tip=1).
    int poll_login(const Text& uuid, Text& polling_cookies, Bytes& avatar,
                   NetworkFailure* failure = nullptr, bool pushed = false);
    // A copy of cookie_text.
    Text get_cookies() const;
    // Exchanges the confirmed login for the tickets; true when signed in. When the service
    // answered but gave no tickets (a refusal, with its own message, or a reply that is no
    // ticket reply at all), `refusal` receives the reason to show; it stays empty when no
    // answer came, so that the caller may ask again.
    bool complete_login(Text* refusal = nullptr);
    // Starts the web session: nick name, user name and the first sync key.
    void init_session(Text& nick_name_out);
    // Asks whether the session lives (false: lost, signed out or refused) and whether there is
    // news (flag 1).
    bool sync_check(int& new_messages);
    // Replaces `messages` by what is new and refreshes the sync key; always true.
    bool sync_messages(std::vector<SyncMessage>& messages);
    // Asks the service who `user_names` are (webwxbatchgetcontact); no value when it gave no
    // usable answer.
    std::optional<std::vector<Contact>> look_up_contacts(const std::vector<Text>& user_names);
    // Ends the web session on the server. Cuts short a request of another thread first; once
    // it has run, the session sends nothing more (its operations give their empty results).
    void logout();

    // Cuts a request of another thread short, and every later one, without a logout: the
    // program is ending while the service holds the session (a relaunch follows).
    void cancel_requests() { cancel_.cancel(); }
    // Whether logout has run: the session sends nothing more.
    bool logged_out() const { return logged_out_; }
    // Whether the last sync_check got the service's answer (a reply with a retcode); false
    // after a failed request (network down, host unreachable, cut short), a reply that is no
    // sync check answer (a proxy's error page) or once logged out, so that a caller can pause.
    bool last_sync_check_replied() const;
    // The retcode of the last sync check's reply (0 when none came): a session resumed from an
    // earlier run counts as taken up by the service only with 0.
    long long last_sync_check_retcode() const;
    // Whether the last sync_messages took its reply, and if not why, for the monitor to count
    // and the log to tell.
    SyncReplyCheck last_sync_reply() const;

private:
    void store_confirmed_login(const Text& reply);
    Text init_headers() const;
    Text sync_body() const;
    SyncReplyCheck fetch_sync_reply(JsonObject& reply);
    // Fills a record from the reply; the message id of its picture, empty when it has none.
    Text fill_message(SyncMessage& message, const JsonObject& reply, int index);
    void fetch_pictures(std::vector<SyncMessage>& messages, const std::vector<Text>& picture_ids);

    ServiceHosts hosts_;
    HttpSettings http_;
    Clock& clock_;
    PhraseSpeaker speak_;
    std::chrono::milliseconds logout_time_limit_;
    // Held for the length of every operation that reads or writes the texts above.
    mutable std::mutex lock_;
    // Every request of the session carries it; logout cancels it for good.
    CancelToken cancel_;
    std::atomic<bool> logged_out_{false};
    std::atomic<bool> last_check_replied_{false};
    std::atomic<long long> last_check_retcode_{0};
    SyncReplyCheck last_sync_reply_;
};

}  // namespace lanhe
