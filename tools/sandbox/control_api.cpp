/*
 * Puts a JSON interface over HTTP in front of the service, the request log and the speech service.
 * routes() registers the handlers in the constructor, start() binds the port and runs the server
 * on a thread, and stop() ends that thread. A POST passes through read_body() to a handler that
 * checks the members and returns a ControlResult, which send() turns into the reply; the GET
 * routes build their ControlResult directly. Handlers run on the HTTP library's worker threads, so
 * calls into the three shared objects can overlap.
 */
#include "control_api.h"

#include <httplib.h>

namespace sandbox {

namespace {

// Members of result.data land beside "ok" and "error" at the top level of the reply, not under a
// key of their own. They are copied last, so a data member with one of those two names would
// replace it.
void send(httplib::Response& response, const ControlResult& result) {
    Json document = {{"ok", result.ok()}};
    if (!result.ok()) document["error"] = result.error;
    for (const auto& [key, value] : result.data.items()) document[key] = value;
    response.status = result.status;
    // With the replace handler, text that is not valid UTF-8 goes out with replacement characters;
    // the default handler would throw from dump().
    response.set_content(document.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
}

// The request's JSON body; an empty body is an empty object.
bool read_body(const httplib::Request& request, Json& body) {
    if (request.body.empty()) {
        body = Json::object();
        return true;
    }
    // Parsing without exceptions gives a discarded value for broken JSON. Valid JSON of another
    // kind, such as [1] or 5, is refused too, because the handlers look members up by name.
    body = Json::parse(request.body, nullptr, false);
    return !body.is_discarded() && body.is_object();
}

// A member of the wrong type counts as missing: {"uuid": 5} gives the fallback, here an empty
// string, and no error.
std::string text_member(const Json& body, const char* key, const std::string& fallback = {}) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : fallback;
}

}  // namespace

// Keeps references only, so the service, the log and the speech service must outlive this object.
ControlApi::ControlApi(WeChatService& service, RequestLog& log, SpeechService& speech)
    : service_(service), log_(log), speech_(speech), server_(std::make_unique<httplib::Server>()) {
    routes();
}

// Destroying a std::thread that is still joinable ends the program, so the thread is stopped and
// joined before the members go.
ControlApi::~ControlApi() {
    stop();
}

void ControlApi::routes() {
    using Handler = std::function<ControlResult(const Json&)>;
    // Wraps a handler so that it sees a parsed object and can leave by returning a result. The
    // inner lambda holds its own copy of the handler, since it is called long after routes() has
    // returned.
    auto post = [this](const char* path, Handler handler) {
        server_->Post(
            path, [handler](const httplib::Request& request, httplib::Response& response) {
                Json body;
                if (!read_body(request, body))
                    return send(response, {400, "the body is a JSON object", Json::object()});
                send(response, handler(body));
            });
    };
    post("/scan", [this](const Json& body) { return service_.scan(text_member(body, "uuid")); });
    post("/confirm", [this](const Json& body) {
        // body.value() falls back only when the key is absent and throws on a wrong type, so the
        // type is checked first. An explicit null is refused as well.
        if (body.contains("list_pay_account") && !body["list_pay_account"].is_boolean())
            return ControlResult{400, "list_pay_account is true or false", Json::object()};
        return service_.confirm(text_member(body, "uuid"), text_member(body, "host", "web"),
                                text_member(body, "nick_name"),
                                body.value("list_pay_account", true));
    });
    post("/expire",
         [this](const Json& body) { return service_.expire(text_member(body, "uuid")); });
    post("/messages", [this](const Json& body) { return service_.push(body); });
    post("/contacts", [this](const Json& body) {
        // The order of the tests matters: a const Json must not be indexed with a key it lacks, so
        // contains() comes first, then the type, then the range.
        if (!body.contains("count") || !body["count"].is_number_integer() ||
            body["count"].get<int>() < 1 || body["count"].get<int>() > 200000)
            return ControlResult{400, "count is 1 to 200000", Json::object()};
        return service_.add_contacts(body["count"].get<int>());
    });
    post("/disconnect", [this](const Json& body) {
        // Only whole numbers pass: 1102 is accepted, 1102.5 is refused, and without the member
        // 1101 is used.
        if (body.contains("retcode") && !body["retcode"].is_number_integer())
            return ControlResult{400, "retcode is a number", Json::object()};
        return service_.disconnect(body.value("retcode", 1101));
    });
    post("/hold", [this](const Json& body) {
        // Both values are checked before either is passed on. A member left out stays nullopt,
        // which keeps it apart from 0: {"login_ms": 2000} passes on 2000 and nullopt.
        std::optional<int> login_ms, sync_ms;
        for (const char* key : {"login_ms", "sync_ms"})
            if (body.contains(key) && (!body[key].is_number_integer() || body[key].get<int>() < 0))
                return ControlResult{400, std::string(key) + " is a number of milliseconds",
                                     Json::object()};
        if (body.contains("login_ms")) login_ms = body["login_ms"].get<int>();
        if (body.contains("sync_ms")) sync_ms = body["sync_ms"].get<int>();
        service_.set_hold(login_ms, sync_ms);
        return ControlResult{};
    });
    post("/hosts", [this](const Json& body) {
        if (!body.contains("hosts") || !body["hosts"].is_object())
            return ControlResult{400, "hosts is an object of addresses", Json::object()};
        // The first entry that is not a string, or that the service turns down, ends the loop and
        // is named in the error.
        for (const auto& [name, address] : body["hosts"].items())
            if (!address.is_string() ||
                !service_.set_host_address(name, address.get<std::string>()))
                return ControlResult{400, "no host " + name + " with an address", Json::object()};
        return ControlResult{};
    });
    post("/inject", [this](const Json& body) { return service_.inject(body); });
    post("/refuse_login", [this](const Json& body) { return service_.refuse_login(body); });
    post("/refuse_push", [this](const Json& body) { return service_.refuse_push(body); });
    post("/speech", [this](const Json& body) {
        const bool available = body.contains("available");
        const bool expire = body.contains("expire_tokens");
        const bool hold = body.contains("synthesis_hold_ms");
        const bool cut = body.contains("longest_sentence_ms");
        // At least one of the four members must be present; an empty body gets the same answer as
        // an "available" of the wrong type.
        if ((!available && !expire && !hold && !cut) ||
            (available && !body["available"].is_boolean()))
            return ControlResult{400, "available is true or false", Json::object()};
        if (expire && !body["expire_tokens"].is_boolean())
            return ControlResult{400, "expire_tokens is true or false", Json::object()};
        if (hold && (!body["synthesis_hold_ms"].is_number_integer() ||
                     body["synthesis_hold_ms"].get<int>() < 0))
            return ControlResult{400, "synthesis_hold_ms is a number of milliseconds",
                                 Json::object()};
        if (available) speech_.set_available(body["available"].get<bool>());
        // False is a valid value that does nothing: only true expires the tokens.
        if (expire && body["expire_tokens"].get<bool>()) speech_.expire_tokens();
        if (cut && (!body["longest_sentence_ms"].is_number_integer() ||
                    body["longest_sentence_ms"].get<int>() < 0))
            return ControlResult{400, "longest_sentence_ms is a number of milliseconds",
                                 Json::object()};
        if (hold) speech_.set_synthesis_hold(body["synthesis_hold_ms"].get<int>());
        if (cut) speech_.set_longest_sentence(body["longest_sentence_ms"].get<int>());
        return ControlResult{};
    });
    post("/log/clear", [this](const Json&) {
        log_.clear();
        return ControlResult{};
    });
    server_->Get("/status", [this](const httplib::Request&, httplib::Response& response) {
        ControlResult result;
        // Replaces the whole data object, so the log and speech members have to be added after it.
        result.data = service_.status();
        result.data["violations"] = log_.violation_count();
        result.data["requests"] = log_.size();
        const SpeechCredentials& credentials = speech_.credentials();
        result.data["speech"] = {{"client_id", credentials.client_id},
                                 {"client_secret", credentials.client_secret},
                                 {"translator_appid", credentials.translator_appid},
                                 {"available", speech_.available()},
                                 {"tokens_issued", speech_.tokens_issued()}};
        send(response, result);
    });
    server_->Get("/log", [this](const httplib::Request& request, httplib::Response& response) {
        long since = 0;
        // std::stol throws both for text that is no number and for one too large for a long;
        // either becomes a 400 reply. Without the parameter, since stays 0.
        try {
            if (request.has_param("since")) since = std::stol(request.get_param_value("since"));
        } catch (...) {
            return send(response, {400, "since is a sequence number", Json::object()});
        }
        ControlResult result;
        result.data["requests"] = log_.requests_json(since);
        send(response, result);
    });
    server_->Get("/violations", [this](const httplib::Request&, httplib::Response& response) {
        ControlResult result;
        result.data["count"] = log_.violation_count();
        result.data["violations"] = log_.violations_json();
        send(response, result);
    });
}

// Binding happens on the caller's thread, so a port already in use shows up as false here, before
// a thread exists. With port 0 the system picks the port, and port() tells which one it was.
bool ControlApi::start(int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
    } else if (!server_->bind_to_port("127.0.0.1", port)) {
        return false;
    } else {
        port_ = port;
    }
    // Set once listening has ended, so that the wait below also finishes when the server stops
    // before it was ever seen running. It is shared because the thread still writes to it long
    // after start() has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, ended] {
        server_->listen_after_bind();
        *ended = true;
    });
    // A stop that comes before the server listens is lost and leaves it listening for ever:
    // the sandbox reports itself ready only once its control API listens.
    while (!server_->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing if start() never launched the thread or if it has been joined already, so an
// explicit stop followed by the destructor is fine. Stopping the server makes listen_after_bind()
// return, which lets the join finish.
void ControlApi::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

}  // namespace sandbox
