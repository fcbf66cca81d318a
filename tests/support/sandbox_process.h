#pragma once
// Starts lanhe-sandbox for a test in a temporary state folder of its own, waits until it is
// ready and drives it through its control API. The process is stopped and the folder removed
// when the object goes.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}

namespace lanhe::testing {

// One request as the sandbox received it.
struct LoggedRequest {
    long seq = 0;
    std::string listener;  // "web", "push_secondary", "speech_token", ...
    std::string method;
    std::string host;                                          // the Host header
    std::string path;                                          // raw, undecoded
    std::string query;                                         // raw, without "?"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent, values trimmed
    std::string raw_head;  // request line and header lines exactly as received (CR LF kept)
    std::string body;
    double received_ms = 0;
    double replied_ms = 0;  // 0 while the request is held
    long connection = 0;    // the listener's number of the connection it came on

    // The first header of that name (letter case ignored); empty when there is none.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// A clip the program fetches for its cache ("aue=6" asks for a WAV), not an announcement.
inline bool is_clip_request(const LoggedRequest& request) {
    return request.listener == "speech_synthesis" && request.query.ends_with("&aue=6");
}

// A synthesis request for an announcement's sentence.
inline bool is_sentence_request(const LoggedRequest& request) {
    return request.listener == "speech_synthesis" && !is_clip_request(request);
}

struct Violation {
    long seq = 0;
    std::string listener;
    std::string path;
    std::string what;
};

// Typed calls of the control API. Each returns false (or an empty value) when the sandbox
// refused the call or could not be reached.
class SandboxControl {
public:
    explicit SandboxControl(const std::string& address);
    ~SandboxControl();
    SandboxControl(const SandboxControl&) = delete;
    SandboxControl& operator=(const SandboxControl&) = delete;

    nlohmann::json status();
    std::string latest_uuid();
    bool scan(const std::string& uuid = {});
    // host: "web" or "web_secondary".
    bool confirm(const std::string& host = "web", const std::string& uuid = {},
                 const std::string& nick_name = {});
    bool expire_qr(const std::string& uuid = {});
    bool disconnect(int retcode = 1101);
    bool set_hold(int login_ms, int sync_ms);
    // false: every speech endpoint answers with the service's error until set true again.
    bool set_speech_available(bool available);
    // The synthesis host holds each answer `hold_ms` (0: answers at once again).
    bool hold_synthesis(int hold_ms);
    // The synthesis host's sentences are cut after `longest_ms` (0: whole).
    bool cut_sentences(int longest_ms);
    // Every speech token issued so far runs out: the synthesis host refuses it from now on.
    bool expire_speech_tokens();

    // Queues one message object (see tools/sandbox/README.md); returns the queued messages
    // ({"msg_id","msg_type","content"} each), empty on failure.
    nlohmann::json push(const nlohmann::json& message);
    nlohmann::json push_receipt(int layout, const std::string& amount,
                                const std::string& remark = {});
    nlohmann::json push_text(const std::string& content);

    std::vector<LoggedRequest> requests(long since = 0);
    // Requests whose path ends with the given text ("/synccheck", "/webwxlogout").
    std::vector<LoggedRequest> requests_to(const std::string& path_end, long since = 0);
    // Waits until a request whose path ends with the text has arrived; false on time-out.
    bool wait_for_request(const std::string& path_end,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5),
                          long since = 0);
    // Waits until the signed-in client has fetched every queued message and then asked for
    // news again, so that it has handled all it fetched; false on time-out.
    bool wait_until_fetched(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool clear_log();

    int violation_count();
    std::vector<Violation> violations();

    // A raw call: method "GET" or "POST"; returns the reply document (null when unreachable).
    nlohmann::json call(const std::string& method, const std::string& path,
                        const nlohmann::json& body = nlohmann::json::object());

private:
    std::unique_ptr<httplib::Client> client_;
};

struct SandboxOptions {
    int hold_ms = 25000;
    bool demo = false;
    std::vector<std::string> extra_arguments;
};

class SandboxProcess {
public:
    explicit SandboxProcess(SandboxOptions options = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    const std::string& state_dir() const { return state_dir_; }
    std::string config_path() const { return state_dir_ + "/config.ini"; }
    std::string ca_path() const { return state_dir_ + "/ca.pem"; }

    // "127.0.0.1:PORT" of a host setting name ("web", "login", "speech_free", ...).
    std::string host(const std::string& name) const;
    const std::map<std::string, std::string>& hosts() const { return hosts_; }
    const std::string& control_address() const { return control_address_; }
    const std::string& client_id() const { return client_id_; }
    const std::string& client_secret() const { return client_secret_; }
    const std::string& translator_appid() const { return translator_appid_; }

    SandboxControl& control() { return *control_; }

    // Ends the process (SIGTERM, then SIGKILL if it lingers); true when it exited with 0.
    bool stop();

private:
    bool start(const SandboxOptions& options);
    bool read_control_file();

    std::string state_dir_;
    pid_t pid_ = -1;
    int watch_fd_ = -1;
    bool ready_ = false;
    int exit_status_ = -1;
    std::map<std::string, std::string> hosts_;
    std::string control_address_;
    std::string client_id_;
    std::string client_secret_;
    std::string translator_appid_;
    std::unique_ptr<SandboxControl> control_;
};

}  // namespace lanhe::testing
