/*
 * Serves each connection on its own thread: accept_loop starts a serve thread per client, which
 * reads requests one at a time, records them and sends the same prepared reply until the mode, the
 * client or the host's end stops it. The listening socket and the clients are polled together with
 * a pipe that never carries data; closing its write end in the destructor wakes the threads. The
 * counters, the request list and threads_ are changed under mutex_.
 */
#include "support/keep_alive_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace lanhe::test {
namespace {

constexpr int IO_LIMIT_MS = 10'000;

// Takes the body size from the head, or 0 when the header is missing. The search text is 17
// characters long, line break and colon included, and stoul skips the space after it.
std::size_t content_length(const std::string& head) {
    std::string lowered;
    for (char c : head) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lowered.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

void send_all(int client, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t wrote = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += std::size_t(wrote);
    }
}

}  // namespace

KeepAliveHost::KeepAliveHost(Mode mode, std::string reply_body)
    : mode_(mode),
      reply_("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(reply_body.size()) + "\r\n\r\n" + reply_body) {
    socket_ = bound_loopback_socket(port_);
    if (socket_ < 0 || ::pipe(wake_) != 0 || ::listen(socket_, 16) != 0)
        throw std::runtime_error("cannot hold a local port for the keep-alive host");
    acceptor_ = std::thread([this] { accept_loop(); });
}

KeepAliveHost::~KeepAliveHost() {
    ::close(wake_[1]);  // every waiting thread sees the pipe end
    // The acceptor goes first: it alone adds to threads_, so after this join the list can be
    // walked without the lock.
    acceptor_.join();
    for (auto& thread : threads_) thread.join();
    ::close(wake_[0]);
    ::close(socket_);
}

std::string KeepAliveHost::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int KeepAliveHost::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<std::string> KeepAliveHost::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool KeepAliveHost::wait_for_closed(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

void KeepAliveHost::accept_loop() {
    pollfd waiting[] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(waiting, 2, -1) > 0 && !waiting[1].revents) {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        ++connections_;
        threads_.emplace_back([this, client] { serve(client); });
    }
}

// One request's head and body from `client`; false when the connection ended or the host goes.
bool KeepAliveHost::read_request(int client, std::string& pending, std::string& request) {
    char buffer[4096];
    for (;;) {
        const std::size_t head_end = pending.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            // The size spans head, blank line and body: a head_end of 50 and a Content-Length of 5
            // make 50 + 4 + 5 = 59 bytes.
            const std::size_t size = head_end + 4 + content_length(pending.substr(0, head_end + 2));
            if (pending.size() >= size) {
                request = pending.substr(0, size);
                // Bytes past this request stay in pending as the start of the next one.
                pending.erase(0, size);
                return true;
            }
        }
        pollfd waiting[] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waiting, 2, IO_LIMIT_MS) <= 0 || waiting[1].revents) return false;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        pending.append(buffer, std::size_t(got));
    }
}

void KeepAliveHost::serve(int client) {
    std::string pending;
    std::string request;
    for (int served = 0; read_request(client, pending, request); ++served) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // served is still 1 while the second request is handled, so that request is recorded but
        // gets no reply.
        if (mode_ == Mode::DropSecond && served == 1) break;
        send_all(client, reply_);
        if (mode_ == Mode::CloseAfterReply) break;
    }
    ::close(client);
    {
        std::lock_guard lock(mutex_);
        ++closed_;
    }
    changed_.notify_all();
}

}  // namespace lanhe::test
