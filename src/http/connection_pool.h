#pragma once
// Connections kept open between requests, so that a request to a host already talked to skips
// the TCP and TLS handshakes. A pool lends each request a slot of its own (the handles that
// carry it out and the connections they keep), so that two threads never share a connection:
// neither libcurl's connection cache nor a WinHTTP session's is for concurrent threads. Slots
// are picked by the host a request goes to. With libcurl the TLS sessions and host names are
// shared by all of them; a WinHTTP slot is a session of its own, which keeps its connections.
#include <memory>
#include <string>

namespace lanhe {

class ConnectionPool {
public:
    // One request's handles, lent to one thread; given back once the request is over.
    struct Slot;
    struct Shared;
    class Lease {
    public:
        Lease(std::shared_ptr<Shared> pool, std::unique_ptr<Slot> slot, std::string origin);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // The slot's handles, as the platform's transfer engine uses them.
        void* request() const;      // libcurl: CURL*, with the pool's share set by the transfer
        void* connections() const;  // libcurl: CURLM*; WinHTTP: the session (HINTERNET)
        void* shared() const;       // libcurl: CURLSH*, TLS sessions and host names

    private:
        std::shared_ptr<Shared> pool_;
        std::unique_ptr<Slot> slot_;
        std::string origin_;
    };

    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A slot for a request to `origin` (scheme, host, port and proxy): one that last talked to
    // it when one is free, else a new one. Null when the handles cannot be made.
    std::unique_ptr<Lease> lend(const std::string& origin);

private:
    std::shared_ptr<Shared> shared_;
};

// What connections of a pool a request may share: those to the same scheme, host and port,
// through the same proxy.
std::string pool_origin(const std::string& url, const std::string& proxy);

}  // namespace lanhe
