/*
 * Local TCP servers for tests of how a client copes with bad peers: one accepts and stays silent,
 * one resets each connection, one sends fixed bytes whatever was asked. The base class owns the
 * port, the wake pipe and the held clients. Its destructor writes to the pipe to end the wait for
 * connections, joins the thread, and only then closes the descriptors.
 */
#include "support/fake_hosts.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/loopback_socket.h"

namespace lanhe::test {

FakeHost::FakeHost(bool listening) {
    socket_ = bound_loopback_socket(port_);
    // Without `listening` the port is bound but refuses connections, while no other socket can be
    // given it.
    if (socket_ < 0 || ::pipe(wake_) != 0 || (listening && ::listen(socket_, 64) != 0))
        throw std::runtime_error("cannot hold a local port for a fake host");
}

FakeHost::~FakeHost() {
    if (thread_.joinable()) {
        [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int client : held_) ::close(client);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(socket_);
}

std::string FakeHost::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string FakeHost::url() const {
    return "http://" + host() + "/";
}

void FakeHost::hold(int client) {
    std::lock_guard lock(mutex_);
    held_.push_back(client);
}

// The next connection; below 0 once the host is going.
int FakeHost::next_connection() {
    pollfd waiting[] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(waiting, 2, -1) >= 0 || errno == EINTR) {
        // Looked at before the listening socket, so clients still queued do not delay the end.
        if (waiting[1].revents) return -1;
        if (waiting[0].revents) {
            const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) return client;
        }
    }
    return -1;
}

SilentHost::SilentHost() : FakeHost(true) {
    accept_with([this](int client) { hold(client); });
}

ResettingHost::ResettingHost() : FakeHost(true) {
    accept_with([](int client) {
        // Lingering for zero seconds makes close() send a reset instead of an orderly end of
        // stream.
        const linger abort_on_close{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        ::close(client);
    });
}

RawReplyHost::RawReplyHost(std::string reply) : FakeHost(true) {
    accept_with([this, reply = std::move(reply)](int client) {
        // The reply goes out once the request's head has come, as a server's would.
        std::string request;
        char buffer[1024];
        pollfd readable{client, POLLIN, 0};
        // Searches all the text so far, so a blank line split between two reads is still found.
        // The five seconds bound each wait, not the whole request, and the reply goes out even
        // when they run out.
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&readable, 1, 5000) > 0) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, std::size_t(got));
        }
        for (std::size_t sent = 0; sent < reply.size();) {
            const ssize_t wrote =
                ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += std::size_t(wrote);
        }
        ::shutdown(client, SHUT_WR);
        // Kept open because closing with request bytes unread could send a reset and lose the
        // reply; the shutdown has already given the client its end of stream.
        hold(client);
    });
}

}  // namespace lanhe::test
