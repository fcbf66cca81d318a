/*
 * With the default timing the pauses run 1, 2, 4, 8, 16, then 30 s.
 */
#include "monitor/sync_backoff.h"

#include <algorithm>

namespace lanhe {

std::chrono::milliseconds SyncBackoff::after_failure() {
    const auto pause = next_.count() == 0 ? timing_.first_pause : next_;
    next_ = std::min(pause * 2, timing_.longest_pause);
    return std::min(pause, timing_.longest_pause);
}

}  // namespace lanhe
