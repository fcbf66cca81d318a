#pragma once
// A small HTTPS stand-in for the web-chat service, for replies the sandbox does not give:
// each path answers what the test sets, and every request is kept for the test to read.
// All six hosts point at it: the primary ones by "127.0.0.1:port", the secondary ones by
// "localhost:port", so that the Host header tells them apart.
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_settings.h"
#include "platform/config.h"

namespace lanhe::testing {

struct SeenRequest {
    std::string method;
    std::string host;  // the Host header
    std::string path;
    std::string query;  // the raw text after "?"
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
};

class LocalService {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LocalService();
    ~LocalService();

    ServiceHosts hosts() const;

    // Trusting the test CA that the service\'s certificate comes from.

    HttpSettings http() const;
    std::string primary() const;    // "127.0.0.1:port"
    std::string secondary() const;  // "localhost:port"

    // Every request for `path` is answered by `handler` (or with `body` and its cookies).
    void on(const std::string& path, Handler handler);
    void answer(const std::string& path, const std::string& body,
                const std::vector<std::string>& set_cookies = {});

    std::vector<SeenRequest> requests() const;
    std::vector<SeenRequest> requests_for(const std::string& path) const;

private:
    void serve(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<SeenRequest> seen_;
};

}  // namespace lanhe::testing
