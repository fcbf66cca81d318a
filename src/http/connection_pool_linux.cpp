/*
 * Lends one request its own pair of libcurl handles and keeps them afterwards for the next request
 * to the same origin. `lend` takes a kept slot or makes one, a lease carries it, and the lease's
 * end gives it back to the free list. Each lease also owns a part of the shared state, so the
 * share object and its locks last until the last lease is gone, even when the pool goes first.
 */
#include "http/connection_pool.h"

#include <array>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "http/kept_slots.h"
#include "http/transfer.h"

namespace lanhe {

struct ConnectionPool::Slot {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::string origin;

    // Either handle may come out null; `lend` checks both before it hands the slot out.
    Slot() : easy(curl_easy_init()), multi(curl_multi_init()) {}
    ~Slot() {
        // The kept connections close with the multi handle.
        if (multi) curl_multi_cleanup(multi);
        if (easy) curl_easy_cleanup(easy);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

struct ConnectionPool::Shared {
    CURLSH* share = nullptr;
    // One lock for each kind of data libcurl shares.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    KeptSlots<Slot> free;

    Shared() {
        // Leaving early keeps `share` null, and `lend` then returns null.
        if (!transfer_ready()) return;
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        // The callbacks find the locks through this address, so the object must stay where it was
        // made.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Shared() {
        // The kept easy handles may still be attached to the share, and libcurl refuses to clean
        // up a share in use; left to the member's own destructor, they would close too late.
        free.clear();
        if (share) curl_share_cleanup(share);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // The access kind is ignored: a reader takes the lock as exclusively as a writer.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

ConnectionPool::Lease::Lease(std::shared_ptr<Shared> pool, std::unique_ptr<Slot> slot,
                             std::string origin)
    : pool_(std::move(pool)), slot_(std::move(slot)), origin_(std::move(origin)) {}

ConnectionPool::Lease::~Lease() {
    // The origin must be written before the slot is moved away, as the next `take` searches by it.
    slot_->origin = origin_;
    pool_->free.give_back(std::move(slot_));
}

void* ConnectionPool::Lease::request() const {
    return slot_->easy;
}
void* ConnectionPool::Lease::connections() const {
    return slot_->multi;
}
void* ConnectionPool::Lease::shared() const {
    return pool_->share;
}

ConnectionPool::ConnectionPool() : shared_(std::make_shared<Shared>()) {}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<ConnectionPool::Lease> ConnectionPool::lend(const std::string& origin) {
    if (!shared_->share) return nullptr;
    auto slot = shared_->free.take(origin);
    if (!slot) slot = std::make_unique<Slot>();
    if (!slot->easy || !slot->multi) return nullptr;
    return std::make_unique<Lease>(shared_, std::move(slot), origin);
}

}  // namespace lanhe
