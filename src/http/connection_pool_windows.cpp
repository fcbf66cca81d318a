#include <deque>
#include <mutex>
#include <utility>

#include "http/connection_pool.h"
#include "http/winhttp_session.h"

namespace lanhe {
namespace {

// Free slots kept at most; the one used longest ago is closed first. The program talks to a
// handful of hosts, one or two requests at a time.
constexpr std::size_t KEPT_SLOTS = 8;

}  // namespace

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
    std::mutex mutex;
    std::deque<std::unique_ptr<Slot>> free;  // the one used last at the back

    std::unique_ptr<Slot> take(const std::string& origin) {
        std::lock_guard hold(mutex);
        for (auto slot = free.rbegin(); slot != free.rend(); ++slot) {
            if ((*slot)->origin != origin) continue;
            auto taken = std::move(*slot);
            free.erase(std::next(slot).base());
            return taken;
        }
        return nullptr;
    }

    void give_back(std::unique_ptr<Slot> slot) {
        std::unique_ptr<Slot> dropped;  // closed outside the lock
        std::lock_guard hold(mutex);
        free.push_back(std::move(slot));
        if (free.size() > KEPT_SLOTS) {
            dropped = std::move(free.front());
            free.pop_front();
        }
    }
};

ConnectionPool::Lease::Lease(std::shared_ptr<Shared> pool, std::unique_ptr<Slot> slot,
                             std::string origin)
    : pool_(std::move(pool)), slot_(std::move(slot)), origin_(std::move(origin)) {}

ConnectionPool::Lease::~Lease() {
    slot_->origin = origin_;
    pool_->give_back(std::move(slot_));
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

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<ConnectionPool::Lease> ConnectionPool::lend(const std::string& origin) {
    auto slot = shared_->take(origin);
    if (!slot) slot = std::make_unique<Slot>();
    if (!slot->session) return nullptr;
    return std::make_unique<Lease>(shared_, std::move(slot), origin);
}

}  // namespace lanhe
