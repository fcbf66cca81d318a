/*
 * Starts the sandbox as a child process, controls it over HTTP and reads back the requests it
 * logged. SandboxProcess makes a state folder, spawns the binary, waits for its ready file and
 * takes the control address, hosts and speech credentials from control.json; only then does it
 * create the SandboxControl. Every SandboxControl operation passes through call, which reports
 * failure as a null value, and ok turns that into false, an empty result or -1. The waiting
 * functions poll the sandbox until a deadline.
 */
#include "support/sandbox_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace lanhe::testing {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const char* const kSandboxBinary = LANHE_BINARY_DIR "/tools/sandbox/lanhe-sandbox";
constexpr int kChildWatchFd = 200;  // where the sandbox finds its end of the watch pipe

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // tolower needs a value in the range of unsigned char, and a plain char can be negative for
    // bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An empty TMPDIR counts as unset. An empty result means the folder could not be made, and
// SandboxProcess then starts nothing.
std::string make_state_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lanhe-sandbox-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Fields absent from the log entry take the defaults given here, so an incomplete entry still
// yields a request.
LoggedRequest to_request(const Json& item) {
    LoggedRequest request;
    request.seq = item.value("seq", 0L);
    request.listener = item.value("listener", "");
    request.method = item.value("method", "");
    request.host = item.value("host", "");
    request.path = item.value("path", "");
    request.query = item.value("query", "");
    request.body = item.value("body", "");
    request.raw_head = item.value("raw_head", "");
    request.received_ms = item.value("received_ms", 0.0);
    request.replied_ms = item.value("replied_ms", 0.0);
    request.connection = item.value("connection", 0L);
    // Headers arrive as an array of [name, value] pairs, which keeps their order and repeated
    // names; entries of another shape are skipped.
    if (item.contains("headers") && item["headers"].is_array())
        for (const auto& pair : item["headers"])
            if (pair.is_array() && pair.size() == 2)
                request.headers.emplace_back(pair[0].get<std::string>(),
                                             pair[1].get<std::string>());
    return request;
}

}  // namespace

// Names compare without regard to case and the first match wins. An absent header and an empty one
// both give an empty string; has_header tells them apart.
std::string LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return {};
}

bool LoggedRequest::has_header(const std::string& name) const {
    for (const auto& entry : headers)
        if (iequals(entry.first, name)) return true;
    return false;
}

SandboxControl::SandboxControl(const std::string& address)
    : client_(std::make_unique<httplib::Client>("http://" + address)) {
    // Both limits are in seconds. The read limit has to exceed the time the sandbox takes to
    // answer a control call.
    client_->set_connection_timeout(2);
    client_->set_read_timeout(10);
}

SandboxControl::~SandboxControl() = default;

// Returns null when no reply arrives or the body is not JSON. The HTTP status is not examined, so
// callers judge the reply by its "ok" field.
Json SandboxControl::call(const std::string& method, const std::string& path, const Json& body) {
    httplib::Result result = method == "GET"
                                 ? client_->Get(path.c_str())
                                 : client_->Post(path.c_str(), body.dump(), "application/json");
    if (!result) return nullptr;
    // The false argument turns off exceptions: a malformed body gives a discarded value, replaced
    // by null below.
    Json reply = Json::parse(result->body, nullptr, false);
    return reply.is_discarded() ? Json(nullptr) : reply;
}

namespace {
// The object check comes first because value() throws on anything else, including the null that
// call returns on failure.
bool ok(const Json& reply) {
    return reply.is_object() && reply.value("ok", false);
}
}  // namespace

Json SandboxControl::status() {
    return call("GET", "/status");
}

std::string SandboxControl::latest_uuid() {
    Json reply = status();
    return ok(reply) && reply["uuid"].is_string() ? reply["uuid"].get<std::string>() : "";
}

bool SandboxControl::scan(const std::string& uuid) {
    Json body = Json::object();
    // An empty uuid is left out of the body instead of being sent as an empty string; confirm and
    // expire_qr do the same.
    if (!uuid.empty()) body["uuid"] = uuid;
    return ok(call("POST", "/scan", body));
}

bool SandboxControl::confirm(const std::string& host, const std::string& uuid,
                             const std::string& nick_name) {
    Json body = {{"host", host}};
    if (!uuid.empty()) body["uuid"] = uuid;
    if (!nick_name.empty()) body["nick_name"] = nick_name;
    return ok(call("POST", "/confirm", body));
}

bool SandboxControl::expire_qr(const std::string& uuid) {
    Json body = Json::object();
    if (!uuid.empty()) body["uuid"] = uuid;
    return ok(call("POST", "/expire", body));
}

bool SandboxControl::disconnect(int retcode) {
    return ok(call("POST", "/disconnect", {{"retcode", retcode}}));
}

bool SandboxControl::set_hold(int login_ms, int sync_ms) {
    return ok(call("POST", "/hold", {{"login_ms", login_ms}, {"sync_ms", sync_ms}}));
}

bool SandboxControl::set_speech_available(bool available) {
    // This and the next three calls share one path, and each sends only the key it is meant to
    // change.
    return ok(call("POST", "/speech", {{"available", available}}));
}

bool SandboxControl::hold_synthesis(int hold_ms) {
    return ok(call("POST", "/speech", {{"synthesis_hold_ms", hold_ms}}));
}

bool SandboxControl::cut_sentences(int longest_ms) {
    return ok(call("POST", "/speech", {{"longest_sentence_ms", longest_ms}}));
}

bool SandboxControl::expire_speech_tokens() {
    return ok(call("POST", "/speech", {{"expire_tokens", true}}));
}

// Gives the "messages" part of the reply, or an empty array on failure, so callers can loop over
// the result either way.
Json SandboxControl::push(const Json& message) {
    Json reply = call("POST", "/messages", message);
    return ok(reply) ? reply["messages"] : Json::array();
}

Json SandboxControl::push_receipt(int layout, const std::string& amount,
                                  const std::string& remark) {
    Json message = {{"kind", "receipt"}, {"layout", layout}, {"amount", amount}};
    if (!remark.empty()) message["remark"] = remark;
    return push(message);
}

Json SandboxControl::push_text(const std::string& content) {
    return push({{"kind", "text"}, {"content", content}});
}

// `since` goes to the sandbox as given, and a failed call looks the same as an empty log.
std::vector<LoggedRequest> SandboxControl::requests(long since) {
    Json reply = call("GET", "/log?since=" + std::to_string(since));
    std::vector<LoggedRequest> list;
    if (ok(reply) && reply["requests"].is_array())
        for (const auto& item : reply["requests"]) list.push_back(to_request(item));
    return list;
}

// Only the end of the path is compared, so "/synccheck" matches whatever stands before it.
std::vector<LoggedRequest> SandboxControl::requests_to(const std::string& path_end, long since) {
    std::vector<LoggedRequest> list;
    for (auto& request : requests(since))
        if (ends_with(request.path, path_end)) list.push_back(std::move(request));
    return list;
}

bool SandboxControl::wait_for_request(const std::string& path_end,
                                      std::chrono::milliseconds timeout, long since) {
    const auto deadline = Clock::now() + timeout;
    // The log is looked at before the clock, so even a zero timeout gets one check. Requests that
    // were already logged count too, unless `since` excludes them.
    do {
        if (!requests_to(path_end, since).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

// Waits until the program has collected what was pushed. An empty pending count is not enough by
// itself: the program must also have gone back to checking after its last sync.
bool SandboxControl::wait_until_fetched(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        const Json state = status();
        const Json& login = ok(state) ? state["login"] : Json();
        // The default of 1 makes a missing count read as still pending.
        if (login.is_object() && login.value("pending", 1) == 0) {
            long last_sync = 0;
            long last_check = 0;
            for (const LoggedRequest& request : requests()) {
                if (ends_with(request.path, "/webwxsync")) last_sync = request.seq;
                if (ends_with(request.path, "/synccheck")) last_check = request.seq;
            }
            // With the last sync at seq 41, a last check at 40 keeps waiting and one at 42 ends
            // the wait. With neither logged, 0 > 0 is false and the wait goes on.
            if (last_check > last_sync) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

bool SandboxControl::clear_log() {
    return ok(call("POST", "/log/clear"));
}

int SandboxControl::violation_count() {
    Json reply = call("GET", "/violations");
    // -1 stands for a failed call, so it cannot be mistaken for a run with 0 violations.
    return ok(reply) ? reply.value("count", -1) : -1;
}

std::vector<Violation> SandboxControl::violations() {
    Json reply = call("GET", "/violations");
    std::vector<Violation> list;
    // A failed call gives an empty list here; violation_count is the one that shows the
    // difference.
    if (!ok(reply) || !reply["violations"].is_array()) return list;
    for (const auto& item : reply["violations"])
        list.push_back({item.value("seq", 0L), item.value("listener", ""), item.value("path", ""),
                        item.value("what", "")});
    return list;
}

SandboxProcess::SandboxProcess(SandboxOptions options) {
    state_dir_ = make_state_dir();
    // The steps run in this order and stop at the first failure, which leaves ready_ false and
    // control_ unset.
    ready_ = !state_dir_.empty() && start(options) && read_control_file();
    if (ready_) control_ = std::make_unique<SandboxControl>(control_address_);
}

SandboxProcess::~SandboxProcess() {
    // The child has to be gone before its state folder is deleted.
    stop();
    if (!state_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state_dir_, ignored);
    }
}

bool SandboxProcess::start(const SandboxOptions& options) {
    // The sandbox ends when this pipe closes, so that a test process that dies leaves no
    // sandbox behind.
    int pipe_ends[2];
    // Close-on-exec keeps the child from inheriting the write end; holding that end itself, it
    // would never see the pipe close.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    watch_fd_ = pipe_ends[1];
    std::vector<std::string> arguments = {kSandboxBinary,
                                          "--state",
                                          state_dir_,
                                          "--hold-ms",
                                          std::to_string(options.hold_ms),
                                          "--watch-fd",
                                          std::to_string(kChildWatchFd)};
    if (options.demo) arguments.push_back("--demo");
    arguments.insert(arguments.end(), options.extra_arguments.begin(),
                     options.extra_arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of arguments, so nothing may be added to that vector after
    // this.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not carry the close-on-exec flag, so this one descriptor stays open in
    // the sandbox.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], kChildWatchFd);
    const int spawned = posix_spawn(&pid_, kSandboxBinary, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end; the parent keeps only the write end, in
    // watch_fd_.
    close(pipe_ends[0]);
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    const std::string ready_file = state_dir_ + "/ready";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (std::filesystem::exists(ready_file)) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been collected, so its pid must be forgotten or stop() would signal a
            // number that may be in use again.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After ten seconds without the ready file pid_ is kept, so the destructor still ends the
    // process.
    return false;
}

// Read only after the ready file has appeared. Unparsable content or an empty control address
// makes it return false.
bool SandboxProcess::read_control_file() {
    std::ifstream file(state_dir_ + "/control.json");
    Json document = Json::parse(file, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return false;
    control_address_ = document.value("control", "");
    // An absent "hosts" reads as null, and the loop then runs zero times.
    for (const auto& [name, value] : document["hosts"].items())
        hosts_[name] = value.get<std::string>();
    const Json& speech = document["speech"];
    client_id_ = speech.value("client_id", "");
    client_secret_ = speech.value("client_secret", "");
    translator_appid_ = speech.value("translator_appid", "");
    return !control_address_.empty();
}

std::string SandboxProcess::host(const std::string& name) const {
    auto found = hosts_.find(name);
    // An unknown name gives an empty string and adds no entry to hosts_.
    return found == hosts_.end() ? std::string() : found->second;
}

// Can be called again: the first call clears watch_fd_ and pid_, and later ones only repeat the
// verdict from exit_status_. True means the sandbox exited with code 0.
bool SandboxProcess::stop() {
    if (watch_fd_ >= 0) {
        close(watch_fd_);
        watch_fd_ = -1;
    }
    if (pid_ <= 0) return exit_status_ == 0;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    pid_t done = 0;
    // waitpid returns 0 while the child still runs, so the loop ends on its exit, on an error or
    // after three seconds.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
        waitpid(pid_, &status, 0);
        status = -1;
    }
    pid_ = -1;
    // done is still 0 after a forced kill, so that case is recorded as -1, as is an end by signal.
    exit_status_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_ == 0;
}

}  // namespace lanhe::testing
