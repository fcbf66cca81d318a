#include "delay_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace lanhe::testing {

namespace {

using Clock = DelayProxy::Clock;

// Bytes read at one moment, to be passed on at `due`; `end` passes on the sender's end of
// stream instead.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    bool end = false;
};

// One way through a connection.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t sent = 0;  // of the front chunk
    bool reading = true;   // until the sender's end of stream
    bool done = false;     // its end of stream passed on
    bool blocked = false;  // the receiver takes no more for now
};

enum class Flow { going, failed };

// Passes on every chunk that is due, as far as the receiver takes it.
Flow deliver(Direction& way, Clock::time_point now) {
    way.blocked = false;
    while (!way.queue.empty() && way.queue.front().due <= now) {
        Chunk& chunk = way.queue.front();
        if (chunk.end) {
            shutdown(way.to, SHUT_WR);
            way.done = true;
            way.queue.pop_front();
            continue;
        }
        const ssize_t n = send(way.to, chunk.bytes.data() + way.sent, chunk.bytes.size() - way.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            way.blocked = true;
            return Flow::going;
        }
        if (n <= 0) return Flow::failed;
        way.sent += std::size_t(n);
        if (way.sent == chunk.bytes.size()) {
            way.queue.pop_front();
            way.sent = 0;
        }
    }
    return Flow::going;
}

// Reads what the sender has and queues it for `due`.
Flow take(Direction& way, Clock::time_point due) {
    char buffer[65536];
    const ssize_t n = recv(way.from, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Flow::going;
    if (n < 0) return Flow::failed;  // a reset: the whole connection goes, as it would on the link
    if (n == 0) {
        way.reading = false;
        way.queue.push_back({due, {}, true});
    } else {
        way.queue.push_back({due, std::string(buffer, std::size_t(n))});
    }
    return Flow::going;
}

int connect_to(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void no_delay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

DelayProxy::DelayProxy(const std::string& target_host, int target_port,
                       std::chrono::milliseconds round_trip, int listen_port)
    : target_host_(target_host), target_port_(target_port), half_trip_(round_trip / 2) {
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(listen_port));
    // A proxy started again on its old port must not wait for the old connections to time out.
    const int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    listen_socket_ = fd;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

DelayProxy::~DelayProxy() {
    stop();
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

int DelayProxy::connections() const {
    std::lock_guard lock(mutex_);
    return int(accepted_.size());
}

std::vector<Clock::time_point> DelayProxy::accept_times() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

void DelayProxy::stop() {
    if (stopping_.exchange(true) || wake_[1] < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    if (acceptor_.joinable()) acceptor_.join();
    // No relay starts once the acceptor has ended.
    for (std::thread& relay : relays_) relay.join();
    relays_.clear();
    if (listen_socket_ >= 0) close(listen_socket_);
    listen_socket_ = -1;
}

void DelayProxy::accept_loop() {
    while (true) {
        pollfd watched[] = {{listen_socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
        if (watched[1].revents) return;
        if (!(watched[0].revents & POLLIN)) continue;
        const int client = accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex_);
        accepted_.push_back(now);
        relays_.emplace_back([this, client, now] { relay(client, now); });
    }
}

// Both ways of one connection until both have ended, one of them failed or the proxy stops.
void DelayProxy::relay(int client, Clock::time_point accepted) {
    const int server = connect_to(target_host_, target_port_);
    if (server < 0) {
        close(client);
        return;
    }
    no_delay(client);
    no_delay(server);
    // The client's first bytes leave once its handshake would have ended, a round trip on.
    const Clock::time_point handshake_done = accepted + 2 * half_trip_;
    Direction up;
    up.from = client;
    up.to = server;
    Direction down;
    down.from = server;
    down.to = client;
    while (!(up.done && down.done)) {
        const Clock::time_point now = Clock::now();
        if (deliver(up, now) == Flow::failed || deliver(down, now) == Flow::failed) break;
        std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}};
        Clock::time_point next = Clock::time_point::max();
        for (Direction* way : {&up, &down}) {
            if (way->reading) watched.push_back({way->from, POLLIN, 0});
            if (way->blocked)
                watched.push_back({way->to, POLLOUT, 0});
            else if (!way->queue.empty())
                next = std::min(next, way->queue.front().due);
        }
        int timeout = -1;
        if (next != Clock::time_point::max())
            timeout =
                std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
        if (poll(watched.data(), nfds_t(watched.size()), timeout) < 0 && errno != EINTR) break;
        if (watched[0].revents) break;
        const Clock::time_point arrived = Clock::now();
        const Flow from_client =
            up.reading ? take(up, std::max(arrived, handshake_done) + half_trip_) : Flow::going;
        const Flow from_server = down.reading ? take(down, arrived + half_trip_) : Flow::going;
        if (from_client == Flow::failed || from_server == Flow::failed) break;
    }
    close(client);
    close(server);
}

}  // namespace lanhe::testing
