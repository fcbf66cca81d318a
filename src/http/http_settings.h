#pragma once
// The network settings every request routine is handed: read once at start from the
// configuration (tests make their own).
#include <string>

namespace lanhe {

class ConnectionPool;

// How long a request may take to connect, how long a response may send nothing at all, and
// how long the whole exchange may last (a server trickling a byte a second never goes silent).
struct TransferLimits {
    long connect_ms;
    long idle_s;
    long total_s = 120;
};

// The limits of the main request routine: 30 s to connect, 60 s of silence, 120 s in all. A
// long poll that the service holds for about 25 s stays well inside them.
inline constexpr TransferLimits INET_LIMITS{30'000, 60, 120};

struct HttpSettings {
    // An extra CA bundle (a PEM file, file-system encoding) trusted besides the system's
    // certificates; empty for the system's alone. Read on Linux only: on Windows the system's
    // certificate store decides alone. Certificates and host names are verified either way.
    std::string ca_file{};
    TransferLimits inet_limits = INET_LIMITS;
    // Where connections are kept open between requests; null: each request opens its own
    // connection and closes it after the reply.
    ConnectionPool* connections = nullptr;
    // The connections of the sync check's long poll alone, so that a poll the service holds
    // never keeps a connection from the other requests; null: `connections`.
    ConnectionPool* long_poll_connections = nullptr;
};

// The settings for the long poll: the same, on the long poll's own connections.
inline HttpSettings long_poll_settings(const HttpSettings& http) {
    HttpSettings poll = http;
    if (http.long_poll_connections) poll.connections = http.long_poll_connections;
    return poll;
}

}  // namespace lanhe
