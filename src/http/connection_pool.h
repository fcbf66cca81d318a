#pragma once
// Connections kept open between requests, so that a request to a host already talked to skips
// the TCP and TLS handshakes. A pool lends each request a slot of its own (the handles that
// carry it out and the connections they keep), so that two threads never share a connection:
// libcurl's shared connection cache is not safe between concurrent threads. Slots are picked
// by the host a request goes to; the TLS sessions and host names are shared by all of them.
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

        void* easy() const;   // CURL*, with the pool's share set by the transfer
        void* multi() const;  // CURLM*, whose connection cache keeps the connections
        void* share() const;  // CURLSH*: TLS sessions and host names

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
    // it when one is free, else a new one. Null when libcurl cannot make the handles.
    std::unique_ptr<Lease> lend(const std::string& origin);

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace lanhe
