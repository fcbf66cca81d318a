/*
 * Runs an HTTPS server on a free loopback port in a thread of its own and sends GET and POST
 * requests through one function, which records the request and then picks the reply by path. The
 * mutex guards the handler map and the record, which the test's thread and the server's threads
 * both touch. Replies can be set or replaced while the server runs, and a path without one gets a
 * 404.
 */
#include "local_service.h"

#include "http/http_settings.h"
#include "support/test_ca.h"

namespace lanhe::testing {

std::string SeenRequest::header(const std::string& name) const {
    // httplib's header map ignores case in names. A missing header and an empty one both read as
    // an empty string.
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

LocalService::LocalService() {
    const auto& ca = test::TestCa::instance();
    server_ = std::make_unique<httplib::SSLServer>(ca.server_certificate(), ca.server_key());
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        this->serve(request, response);
    };
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() ends only a server that has begun to listen.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

LocalService::~LocalService() {
    // stop() makes listen_after_bind() return; without it join() would go on waiting.
    server_->stop();
    thread_.join();
}

HttpSettings LocalService::http() const {
    return {.ca_file = test::TestCa::instance().ca_file(), .inet_limits = INET_LIMITS};
}

std::string LocalService::primary() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string LocalService::secondary() const {
    return "localhost:" + std::to_string(port_);
}

ServiceHosts LocalService::hosts() const {
    ServiceHosts hosts;
    hosts.web = primary();
    hosts.web_secondary = secondary();
    hosts.login = primary();
    hosts.qr = primary();
    hosts.push = primary();
    hosts.push_secondary = secondary();
    return hosts;
}

void LocalService::on(const std::string& path, Handler handler) {
    std::lock_guard hold(mutex_);
    handlers_[path] = std::move(handler);
}

void LocalService::answer(const std::string& path, const std::string& body,
                          const std::vector<std::string>& set_cookies) {
    on(path, [body, set_cookies](const httplib::Request&, httplib::Response& response) {
        for (const std::string& cookie : set_cookies) {
            // httplib keeps repeated headers, so each cookie gets a Set-Cookie line of its own.
            response.set_header("Set-Cookie", cookie);
        }
        response.set_content(body, "text/plain");
    });
}

void LocalService::serve(const httplib::Request& request, httplib::Response& response) {
    SeenRequest seen{request.method,  request.get_header_value("Host"),
                     request.path,    "",
                     request.headers, request.body};
    // The target is the undecoded text of the request line, so escapes such as %2B reach the test
    // as sent.
    const std::size_t mark = request.target.find('?');
    if (mark != std::string::npos) {
        seen.query = request.target.substr(mark + 1);
    }
    // The handler is copied under the lock and run after it, so it may call on() or requests()
    // itself without a deadlock, and a slow one does not hold up other requests.
    Handler handler;
    {
        std::lock_guard hold(mutex_);
        // Recorded before the reply goes out, so a test that has its answer finds the request
        // here.
        seen_.push_back(seen);
        const auto found = handlers_.find(request.path);
        if (found != handlers_.end()) {
            handler = found->second;
        }
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
    }
}

std::vector<SeenRequest> LocalService::requests() const {
    std::lock_guard hold(mutex_);
    return seen_;
}

std::vector<SeenRequest> LocalService::requests_for(const std::string& path) const {
    std::vector<SeenRequest> found;
    for (const SeenRequest& seen : requests()) {
        if (seen.path == path) {
            found.push_back(seen);
        }
    }
    return found;
}

}  // namespace lanhe::testing
