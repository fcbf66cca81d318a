/*
 * Accepts loopback connections and serves HTTP/1.x requests on them, one detached thread per
 * connection, so the handler can be called from several threads at once. The acceptor thread puts
 * an accepted socket into open_sockets_, and the connection thread then repeats one cycle:
 * read_request fills a Request, the log numbers it, the handler makes the Reply, the log marks it
 * replied and the bytes go out. mutex_ guards both socket sets, and idle_ tells stop() when a
 * connection has gone. Until start() has succeeded, stop() returns at once.
 */
#include "service_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace sandbox {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Set as both the receive and the send time-out of a socket, so it also bounds a silent TLS
// handshake and ends a kept connection whose client sends nothing.
constexpr int kReadTimeoutSeconds = 15;
constexpr std::size_t kMaxConnections = 512;

// Reads and writes one connection, with or without TLS.
class Connection {
public:
    // The socket stays the caller's: nothing here closes it, and accept_loop's thread does so
    // after this object is gone. A null `tls` leaves ssl_ null, which selects plain recv and send
    // below.
    Connection(int socket, SSL_CTX* tls) : socket_(socket) {
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, socket_);
        }
    }
    ~Connection() {
        if (ssl_) {
            if (handshake_done_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool handshake() {
        handshake_done_ = !ssl_ || SSL_accept(ssl_) == 1;
        return handshake_done_;
    }
    long read_some(char* buffer, std::size_t size) {
        if (ssl_) return SSL_read(ssl_, buffer, static_cast<int>(size));
        return recv(socket_, buffer, size, 0);
    }
    bool write_all(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // Either call may take only part of the data, so the loop goes on from `sent`.
            // MSG_NOSIGNAL turns a client that has gone into an error return rather than a SIGPIPE
            // that would end the process.
            const long n =
                ssl_ ? SSL_write(ssl_, data.data() + sent, static_cast<int>(data.size() - sent))
                     : send(socket_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int socket_;
    SSL* ssl_ = nullptr;
    bool handshake_done_ = false;
};

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Parses the request line and the header lines; false for anything that is not HTTP/1.x.
bool parse_head(const std::string& head, Request& request) {
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t last_space = request_line.rfind(' ');
    // Two separate spaces are needed. In "GET /a?b=1 HTTP/1.1" they are at 3 and 10, so the target
    // is the 6 characters from 4, which split into path "/a" and query "b=1".
    if (first_space == std::string::npos || last_space == first_space) return false;
    if (request_line.compare(last_space + 1, 7, "HTTP/1.") != 0) return false;
    request.method = request_line.substr(0, first_space);
    const std::string target = request_line.substr(first_space + 1, last_space - first_space - 1);
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string::npos ? "" : target.substr(question + 1);
    while (line_end != std::string::npos && line_end + 2 < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return true;
}

const char* reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string http_date() {
    char text[64];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// `keep`: the connection stays open for the client's next request.
std::string serialize(const Reply& reply, bool keep) {
    std::string text =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    text += "Date: " + http_date() + "\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (!keep) text += "Connection: close\r\n";
    text += "\r\n";
    return text + reply.body;
}

// The client may send its next request on the same connection unless it asked to close it.
bool keeps_open(const Request& request) {
    const std::string asked = request.header("Connection");
    std::string lowered;
    for (char c : asked) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // HTTP/1.0 closes unless the client asks for keep-alive; later 1.x versions stay open unless
    // it asks for close.
    if (request.head.find(" HTTP/1.0\r\n") != std::string::npos)
        return lowered.find("keep-alive") != std::string::npos;
    return lowered.find("close") == std::string::npos;
}

// Reads one request from the connection into `request` (`data` keeps what came beyond it);
// false when the connection ended. A malformed request gets its error reply here. `idle` is
// told when the connection waits for a request to begin, and answers false once the listener
// stops.
bool read_request(Connection& connection, std::string& data, Request& request,
                  const std::function<bool(bool)>& idle) {
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        // Looked at before each read while the blank line is still missing, so `data` can pass the
        // limit by up to one buffer before the connection is dropped without a reply.
        if (data.size() > kMaxHeaderBytes) return false;
        // Between requests the connection is idle: stopping the listener cuts it off at once.
        if (!idle(data.empty()) && data.empty()) return false;
        const long n = connection.read_some(buffer, sizeof buffer);
        // Cleared as soon as the read returns, so that stop() treats a request that has begun as
        // work to finish, not as an idle socket to cut off.
        idle(false);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }

    // For "GET / HTTP/1.0\r\n\r\n" head_end is 14 and 16 characters are kept: the CRLF of the last
    // line stays, the blank line goes. keeps_open needs that CRLF to find the version when no
    // header follows.
    request.head = data.substr(0, head_end + 2);
    if (!parse_head(data.substr(0, head_end + 2), request)) {
        connection.write_all(serialize(text_reply("text/plain", "bad request\n", 400), false));
        return false;
    }
    data.erase(0, head_end + 4);
    const std::string length_text = request.header("Content-Length");
    std::size_t length = 0;
    if (!length_text.empty()) {
        try {
            length = std::stoul(length_text);
        } catch (...) {
            // A length that is no number, or too big for unsigned long, is taken as over the limit
            // and gets the 413 below.
            length = kMaxBodyBytes + 1;
        }
    } else if (request.has_header("Transfer-Encoding")) {
        // Only a body with a stated length can be read. Without one the end of the body is
        // unknown, and so is the start of the next request, so the connection ends here.
        connection.write_all(serialize(text_reply("text/plain", "length required\n", 411), false));
        return false;
    }
    if (length > kMaxBodyBytes) {
        connection.write_all(serialize(text_reply("text/plain", "too large\n", 413), false));
        return false;
    }
    // A client that sent Expect may hold its body back until this interim reply, and the loop
    // below would wait in vain. It is skipped when the whole body is already in.
    if (data.size() < length && iequals(request.header("Expect"), "100-continue"))
        connection.write_all("HTTP/1.1 100 Continue\r\n\r\n");
    while (data.size() < length) {
        const long n = connection.read_some(buffer, sizeof buffer);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    request.body = data.substr(0, length);
    // Bytes after the body belong to a next request sent early; they stay in `data`, and the next
    // call starts from them.
    data.erase(0, length);
    return true;
}

}  // namespace

// `tls` and `log` are borrowed and have to outlive the listener and its connection threads.
ServiceListener::ServiceListener(std::string name, SSL_CTX* tls, RequestLog& log, Handler handler)
    : name_(std::move(name)), tls_(tls), log_(log), handler_(std::move(handler)) {}

ServiceListener::~ServiceListener() {
    stop();
}

bool ServiceListener::start(int port) {
    listen_socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_socket_ < 0) return false;
    const int yes = 1;
    setsockopt(listen_socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(listen_socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_socket_, 64) != 0 ||
        getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listen_socket_);
        listen_socket_ = -1;
        return false;
    }
    // getsockname has replaced the requested port with the bound one, which matters for port 0. It
    // is stored before the acceptor starts.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

void ServiceListener::stop() {
    if (listen_socket_ < 0) return;
    // Set before mutex_ is taken: a connection about to wait for a request is either in
    // idle_sockets_ when the loop below runs, or set_idle answers it with false.
    stopping_ = true;
    shutdown(listen_socket_, SHUT_RDWR);  // wakes the acceptor's poll at once
    // The acceptor has to be gone before the socket is closed, since it still polls that
    // descriptor, and before the open connections are waited for, since it could add more.
    if (acceptor_.joinable()) acceptor_.join();
    close(listen_socket_);
    listen_socket_ = -1;
    std::unique_lock lock(mutex_);
    // A kept connection waiting for its next request ends at once.
    for (int socket : idle_sockets_) shutdown(socket, SHUT_RDWR);
    // Released long polls finish their replies; a client that connected and went quiet would
    // hold its thread until the read time-out, so it is cut off.
    if (!idle_.wait_for(lock, std::chrono::milliseconds(500),
                        [this] { return open_sockets_.empty(); }))
        for (int socket : open_sockets_) shutdown(socket, SHUT_RDWR);
    idle_.wait_for(lock, std::chrono::seconds(5), [this] { return open_sockets_.empty(); });
}

void ServiceListener::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listen_socket_, POLLIN, 0};
        if (poll(&waiting, 1, 1000) <= 0) continue;
        const int socket = accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        const timeval timeout{kReadTimeoutSeconds, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            std::lock_guard lock(mutex_);
            if (open_sockets_.size() >= kMaxConnections) {
                close(socket);
                continue;
            }
            // Registered before the thread starts, so that stop() counts a connection whose thread
            // has not run yet.
            open_sockets_.insert(socket);
        }
        std::thread([this, socket] {
            serve(socket);
            std::lock_guard lock(mutex_);
            // Erased before the close, in one locked step: the system may give the same number to
            // the next accepted connection, whose entry must not be the one removed.
            open_sockets_.erase(socket);
            close(socket);
            idle_.notify_all();
        }).detach();
    }
}

bool ServiceListener::set_idle(int socket, bool idle) {
    std::lock_guard lock(mutex_);
    if (idle)
        idle_sockets_.insert(socket);
    else
        idle_sockets_.erase(socket);
    return !stopping_;
}

void ServiceListener::serve(int socket) {
    Connection connection(socket, tls_);
    if (!connection.handshake()) return;
    const long number = next_connection_++;
    std::string data;  // what came beyond the request being served
    for (;;) {
        Request request;
        request.listener = name_;
        request.connection = number;
        if (!read_request(connection, data, request,
                          [&](bool idle) { return set_idle(socket, idle); }))
            return;
        const long seq = log_.record(request);
        Reply reply;
        try {
            reply = handler_(request);
        } catch (const std::exception& error) {
            // A request no answer was made for still gets one; the sandbox itself goes on.
            std::fprintf(stderr, "lanhe-sandbox: request %ld (%s %s) failed: %s\n", seq,
                         name_.c_str(), request.path.c_str(), error.what());
            reply = text_reply("text/plain", "internal error\n", 500);
        }
        // stopping_ is read after the handler returns, so a long poll released for a stop is
        // answered with Connection: close and its thread ends.
        const bool keep = keeps_open(request) && !stopping_;
        // Marked before it leaves: whoever has read the reply then finds it marked in the log.
        log_.replied(seq);
        const bool sent = connection.write_all(serialize(reply, keep));
        if (!sent || !keep) return;
    }
}

}  // namespace sandbox
