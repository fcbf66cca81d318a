#pragma once
// The free slots of a connection pool, each by the origin it last talked to: both platforms'
// pools keep theirs here. A slot taken is one thread's until it is given back.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lanhe {

// `Slot` has a `std::string origin`, set before the slot is given back.
template <typename Slot>
class KeptSlots {
public:
    // The slot that last talked to `origin` and is free; null when there is none.
    std::unique_ptr<Slot> take(const std::string& origin) {
        std::lock_guard hold(mutex_);
        for (auto slot = free_.rbegin(); slot != free_.rend(); ++slot) {
            if ((*slot)->origin != origin) continue;
            auto taken = std::move(*slot);
            free_.erase(std::next(slot).base());
            return taken;
        }
        return nullptr;
    }

    // Keeps at most KEPT of them; the one used longest ago is closed first.
    void give_back(std::unique_ptr<Slot> slot) {
        std::unique_ptr<Slot> dropped;  // closed outside the lock
        std::lock_guard hold(mutex_);
        free_.push_back(std::move(slot));
        if (free_.size() > KEPT) {
            dropped = std::move(free_.front());
            free_.pop_front();
        }
    }

    void clear() {
        std::deque<std::unique_ptr<Slot>> dropped;
        std::lock_guard hold(mutex_);
        dropped.swap(free_);
    }

private:
    // The program talks to a handful of hosts, one or two requests at a time.
    static constexpr std::size_t KEPT = 8;

    std::mutex mutex_;
    std::deque<std::unique_ptr<Slot>> free_;  // the one used last at the back
};

}  // namespace lanhe
