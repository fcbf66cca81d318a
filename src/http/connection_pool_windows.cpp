/*
 * Lends each request a WinHTTP session of its own and keeps it afterwards for the next request to
 * the same origin. A slot goes from the free list, or from a new session, into a lease, whose
 * destructor labels it and gives it back.
 */
#include "http/connection_pool.h"

#include <utility>

#include "http/kept_slots.h"
#include "http/winhttp_session.h"

namespace lanhe {

// A WinHTTP session keeps the connections its requests leave open.
struct ConnectionPool::Slot {
    void* session = open_async_session();
    std::string origin;

    Slot() = default;
    ~Slot() { close_winhttp_handle(session); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

struct ConnectionPool::Shared {
    KeptSlots<Slot> free;
};

ConnectionPool::Lease::Lease(std::shared_ptr<Shared> pool, std::unique_ptr<Slot> slot,
                             std::string origin)
    : pool_(std::move(pool)), slot_(std::move(slot)), origin_(std::move(origin)) {}

ConnectionPool::Lease::~Lease() {
    // Labelled first: once given back, another thread may take the slot.
    slot_->origin = origin_;
    pool_->free.give_back(std::move(slot_));
}

void* ConnectionPool::Lease::request() const {
    return nullptr;
}
void* ConnectionPool::Lease::connections() const {
    return slot_->session;
}
void* ConnectionPool::Lease::shared() const {
    return nullptr;
}

ConnectionPool::ConnectionPool() : shared_(std::make_shared<Shared>()) {}

// Drops only the pool's own reference; a lease still out keeps the free list alive to return to.
ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<ConnectionPool::Lease> ConnectionPool::lend(const std::string& origin) {
    auto slot = shared_->free.take(origin);
    if (!slot) slot = std::make_unique<Slot>();
    // A slot without a session is destroyed here and never reaches the free list.
    if (!slot->session) return nullptr;
    return std::make_unique<Lease>(shared_, std::move(slot), origin);
}

}  // namespace lanhe
