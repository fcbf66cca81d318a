#pragma once
// The web-chat service: QR logins, tickets, the session's cookies and sync key, the long polls
// and the messages waiting for each login. It answers the web, login, QR and push hosts and
// checks every request against what the service needs, recording what falls short.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_message.h"
#include "request_log.h"

namespace sandbox {

using Json = nlohmann::ordered_json;

enum class LoginState { waiting, scanned, confirmed, signed_in, logged_out, disconnected, expired };
const char* state_name(LoginState state);

// What the control API and the demo see of one login.
struct LoginSnapshot {
    std::string uuid;
    LoginState state = LoginState::waiting;
    bool initialised = false;
    std::chrono::steady_clock::time_point created;
    std::size_t pending = 0;  // messages queued that its client has not fetched yet
};

// A control call's outcome: an empty error is success; status 400 or 409 otherwise.
struct ControlResult {
    int status = 200;
    std::string error;
    Json data = Json::object();
    bool ok() const { return error.empty(); }
};

class WeChatService {
public:
    WeChatService(RequestLog& log, int hold_ms);
    ~WeChatService();

    // name -> "127.0.0.1:PORT" of every host setting; set once the listeners are bound.
    void set_hosts(std::map<std::string, std::string> hosts);
    // The address at which clients reach a host (a proxy in front of it): redirect addresses,
    // Host and Referer checks name it from now on. False for a name that is no host.
    bool set_host_address(const std::string& name, const std::string& address);
    Reply handle(const Request& request);

    ControlResult scan(const std::string& uuid);
    ControlResult confirm(const std::string& uuid, const std::string& host,
                          const std::string& nick_name, bool list_pay_account = true);
    ControlResult expire(const std::string& uuid);
    ControlResult push(const Json& body);
    // The next sync reply of the current login also carries `count` changed contacts, as an
    // account with many contacts gets them; the reply says how many bytes they take.
    ControlResult add_contacts(int count);
    ControlResult disconnect(int retcode);
    // The next ticket request of a confirmed login is refused with this `ret` and `message`,
    // as the service refuses accounts that may not use the web login; the login ends there.
    ControlResult refuse_login(const Json& body);
    // The next push login requests are refused: {"times": n (default 1), "status": 400 for a
    // 400 reply, else a reply with "ret" "1"}.
    ControlResult refuse_push(const Json& body);
    void set_hold(std::optional<int> login_ms, std::optional<int> sync_ms);
    // Queues a reply that the next `times` requests to the endpoint (the last part of its path:
    // "webwxsync", "synccheck", ...) get instead of the service's own answer, as a broken proxy
    // or a tampered service would send it; the service's state stays as it was.
    ControlResult inject(const Json& body);
    Json status();
    std::vector<LoginSnapshot> snapshots();

    // Answers every held request at once and refuses to hold new ones.
    void shutdown();

private:
    struct Login;
    using Lock = std::unique_lock<std::mutex>;

    std::optional<Reply> take_injected(const std::string& path);
    Reply home_page(const Request& request);
    Reply login_script(const Request& request);
    Reply login_poll(const Request& request);
    Reply qr_code(const Request& request);
    Reply ticket(const Request& request);
    Reply init(const Request& request);
    Reply sync_check(const Request& request);
    Reply sync(const Request& request);
    Reply message_image(const Request& request);
    Reply batch_get_contact(const Request& request);
    Reply logout(const Request& request);
    Reply push_login(const Request& request);

    Login* find_uuid(const std::string& uuid);
    Login* find_sid(const std::string& wxsid);
    Login* target(const std::string& uuid);
    // The newest QR code's login, or with `pushed` the newest push login's: a control call
    // without a uuid means the QR code the client shows.
    Login* latest(bool pushed);
    Login* current();
    void violation(const Request& request, const std::string& what);
    void check_host_header(const Request& request);
    void check_home_cookies(const Request& request);
    void check_session_cookies(const Request& request, const Login& login);
    void check_session_host(const Request& request, const Login& login);
    void check_device_id(const Request& request, const std::string& device_id);
    bool check_ticket(const Request& request, const std::string& what, const std::string& sent,
                      const std::string& expected);
    bool check_base_tickets(const Request& request, const Json& base, const Login& login);
    bool alive(const Login& login) const;
    void sign_in(Login& login);
    std::vector<std::string> session_cookie_lines(Login& login);
    Json sync_key_json(const Login& login) const;
    std::string sync_key_text(const Login& login) const;
    void advance_sync_key(Login& login);
    Json user_json(const Login& login) const;
    Json contact_json(const std::string& user_name, const std::string& nick_name,
                      int verify_flag = 0) const;
    // The contact the service describes under `user_name`; null for a name it does not know.
    Json known_contact(const std::string& user_name) const;
    // The n-th changed contact of a sync reply; all of them are of one length.
    Json changed_contact(int n) const;
    // The user name of a message's "from" member: "pay_account", "contact" or "group".
    std::string sender_of(const Json& message, const std::string& fallback, std::string* error);
    std::vector<Json> build_messages(const Json& message, std::string* error);
    Json message_entry(int msg_type, const std::string& from, const std::string& content);
    Json receipt_entry(const Json& message);
    std::chrono::steady_clock::time_point deadline(int hold_ms) const;

    RequestLog& log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int login_hold_ms_;
    int sync_hold_ms_;
    std::map<std::string, std::string> hosts_;
    std::vector<std::unique_ptr<Login>> logins_;
    Login* current_ = nullptr;
    std::deque<Json> unassigned_;                  // messages pushed while no login is signed in
    std::map<std::string, std::string> pictures_;  // MsgId -> picture bytes
    std::map<std::string, std::deque<Reply>> injected_;  // endpoint -> replies still to send
    HeaderList home_cookies_;
    int push_refusals_ = 0;  // push login requests still to refuse
    int push_refusal_status_ = 200;
    std::string pay_account_;
    std::string contact_;
    std::string group_;
    long long next_msg_id_;
    long long last_timestamp_ = 0;
    int receipt_count_ = 0;  // today's receipts, as the notices count them
    long long receipt_cents_ = 0;
    std::string last_receipt_;
    std::optional<std::pair<int, std::string>> refusal_;  // ret and message of the next ticket
};

}  // namespace sandbox
