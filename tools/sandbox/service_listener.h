#pragma once
// One loopback listener of a service host: HTTPS (or plain HTTP when no TLS context is given),
// connections kept open between requests as the services keep them (until the client asks to
// close or stays quiet for the read time-out), each connection on a thread of its own so that
// a held long poll never stops the others. Requests are logged exactly as they arrive (header order
// included), which is why this does not sit on a general-purpose server library.
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "http_message.h"
#include "request_log.h"

namespace sandbox {

using Handler = std::function<Reply(const Request&)>;

class ServiceListener {
public:
    ServiceListener(std::string name, SSL_CTX* tls, RequestLog& log, Handler handler);
    ~ServiceListener();
    ServiceListener(const ServiceListener&) = delete;
    ServiceListener& operator=(const ServiceListener&) = delete;

    // Binds 127.0.0.1:port (0: a port the system picks) and starts accepting.
    bool start(int port);
    // Stops accepting and waits (a few seconds at most) for the open connections to finish;
    // held requests must have been released by the caller's service before.
    void stop();

    const std::string& name() const { return name_; }
    int port() const { return port_; }
    bool secure() const { return tls_ != nullptr; }

private:
    void accept_loop();
    void serve(int socket);
    // Marks a kept connection as waiting for its next request; false when the listener stops.
    bool set_idle(int socket, bool idle);

    std::string name_;
    SSL_CTX* tls_;
    RequestLog& log_;
    Handler handler_;
    int listen_socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> open_sockets_;
    std::set<int> idle_sockets_;  // kept open, waiting for the next request
    std::atomic<long> next_connection_{1};
};

}  // namespace sandbox
