/*
 * Runs cpp-httplib over a stream class of its own so that the raw bytes of each request can be
 * kept. The accepted socket goes to process_and_close_socket, which wraps it, over TLS if asked,
 * in a Connection; that gathers what httplib reads and, at the first reply write or when a handler
 * calls hold(), parses it and passes it to LocalServer::record. Tests read the stored requests
 * under the same mutex the connection threads store them with. The destructor releases held
 * handlers before it stops the server.
 */
#include "support/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <openssl/ssl.h>

#include "support/test_ca.h"

namespace lanhe::test {
namespace {

constexpr int IO_TIMEOUT_MS = 5000;

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Splits the bytes at the first blank line; without one, everything counts as head and the body
// stays empty.
ReceivedRequest parse_request(const std::string& raw) {
    ReceivedRequest request;
    const std::size_t head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    if (head_end != std::string::npos) request.body = raw.substr(head_end + 4);
    std::size_t start = 0;
    bool first = true;
    // The last line has no line break after it: end becomes head.size(), and start then moves past
    // the size and ends the loop.
    while (start <= head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        start = end + 2;
        if (first) {
            request.request_line = line;
            request.method = line.substr(0, line.find(' '));
            // The target lies between the first and the last space: in "GET /a?b=1 HTTP/1.1" these
            // are at 3 and 10, so 6 characters from 4 on give "/a?b=1".
            const std::size_t target_start = line.find(' ') + 1;
            request.target = line.substr(target_start, line.rfind(' ') - target_start);
            first = false;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t value_start = line.find_first_not_of(' ', colon + 1);
        request.headers.emplace_back(line.substr(0, colon), value_start == std::string::npos
                                                                ? std::string()
                                                                : line.substr(value_start));
    }
    return request;
}

void address_of(int sock, bool remote, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int got = remote ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                           : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
}

bool wait_socket(int sock, short events) {
    pollfd entry{sock, events, 0};
    return poll(&entry, 1, IO_TIMEOUT_MS) > 0;
}

// One connection: keeps every byte read, and records the request once the handler starts
// answering (or holds its answer back).
class Connection;
// httplib runs a handler on the thread that serves its connection, so this lets hold() find the
// connection it is called for without being handed it.
thread_local Connection* current_connection = nullptr;

class Connection : public httplib::Stream {
public:
    Connection(LocalServer& owner, int sock, SSL* ssl) : owner_(owner), sock_(sock), ssl_(ssl) {
        current_connection = this;
    }
    ~Connection() override { current_connection = nullptr; }

    void record() {
        // A reply may take several writes, and hold() may come before them; only the first call
        // stores the request.
        if (recorded_) return;
        recorded_ = true;
        owner_.record(parse_request(received_));
    }

    bool is_readable() const override {
        // Bytes OpenSSL has already decrypted no longer show on the socket, so polling alone could
        // wait out the limit for data that is here.
        return (ssl_ && SSL_pending(ssl_) > 0) || wait_socket(sock_, POLLIN);
    }
    bool is_writable() const override { return wait_socket(sock_, POLLOUT); }

    ssize_t read(char* data, size_t size) override {
        const ssize_t got =
            ssl_ ? SSL_read(ssl_, data, static_cast<int>(size)) : recv(sock_, data, size, 0);
        if (got > 0) received_.append(data, static_cast<std::size_t>(got));
        return got;
    }

    ssize_t write(const char* data, size_t size) override {
        // Recorded before the first byte leaves, so a client that has seen part of the reply will
        // find its request in the list.
        record();
        return ssl_ ? SSL_write(ssl_, data, static_cast<int>(size))
                    : send(sock_, data, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    LocalServer& owner_;
    int sock_;
    SSL* ssl_;
    std::string received_;
    bool recorded_ = false;
};

void limit_socket_waits(int sock) {
    // 5000 ms become 5 whole seconds. A limit under 1000 would divide to 0, which setsockopt takes
    // as no limit at all.
    timeval limit{IO_TIMEOUT_MS / 1000, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void close_socket(int sock) {
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

class PlainServer : public httplib::Server {
public:
    explicit PlainServer(LocalServer& owner) : owner_(owner) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        limit_socket_waits(sock);
        {
            Connection connection(owner_, sock, nullptr);
            bool closed = false;
            // The true asks httplib to close after this reply, which keeps it to one request per
            // connection and so one record each.
            process_request(connection, true, closed, nullptr);
        }
        close_socket(sock);
        return true;
    }
    LocalServer& owner_;
};

class TlsServer : public httplib::SSLServer {
public:
    explicit TlsServer(LocalServer& owner)
        : httplib::SSLServer(TestCa::instance().server_certificate(),
                             TestCa::instance().server_key()),
          owner_(owner) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        limit_socket_waits(sock);
        SSL* ssl = SSL_new(ssl_context());
        // When the handshake fails, as with a client that refuses the certificate, no Connection
        // is made and no request is recorded.
        if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
            {
                // The inner scope destroys the connection while ssl is still valid, before the
                // shutdown and SSL_free below.
                Connection connection(owner_, sock, ssl);
                bool closed = false;
                process_request(connection, true, closed, nullptr);
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close_socket(sock);
        return true;
    }
    LocalServer& owner_;
};

}  // namespace

std::vector<std::string> ReceivedRequest::header_lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
    return lines;
}

std::vector<std::string> ReceivedRequest::header_names() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
}

std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (lowered(key) == lowered(name)) return value;
    return {};
}

bool ReceivedRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return lowered(header.first) == lowered(name); });
}

LocalServer::LocalServer(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::https)
        server_ = std::make_unique<TlsServer>(*this);
    else
        server_ = std::make_unique<PlainServer>(*this);
}

LocalServer::~LocalServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a handler in hold() cannot check the flag, miss this change and
        // then sleep through the wake-up.
        stopping_ = true;
    }
    changed_.notify_all();
    // Needs the handlers released first: the listening thread joined next ends only once httplib's
    // workers have finished.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LocalServer::start() {
    // Bound here and not on the thread, so port_ is known, or a failure thrown, before start()
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the local test server cannot bind a port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() ignores a server that is not running yet, so the destructor waits for this.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LocalServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string LocalServer::url(const std::string& path) const {
    return (scheme_ == Scheme::https ? "https://" : "http://") + host() + path;
}

std::vector<ReceivedRequest> LocalServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LocalServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

ReceivedRequest LocalServer::last_request() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? ReceivedRequest{} : requests_.back();
}

bool LocalServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool LocalServer::hold(std::chrono::milliseconds limit) {
    // Stores the request now, as a held reply may not be written for a long time, so that
    // wait_for_requests can see it. This must come before the lock, because LocalServer::record
    // takes the same mutex.
    if (current_connection) current_connection->record();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return stopping_; });
}

void LocalServer::record(ReceivedRequest request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
}

}  // namespace lanhe::test
