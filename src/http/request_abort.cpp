#include "http/request_abort.h"

#include <algorithm>

namespace lanhe {

void CancelToken::reset() {
    cancelled_ = false;
}

bool CancelToken::cancelled() const {
    return cancelled_;
}

bool CancelToken::attach(void* waiter) {
    std::lock_guard lock(mutex_);
    // Checked under the lock, so that a cancel() racing with this either sees the handle
    // and wakes it, or the request sees the flag and never starts.
    if (cancelled_) return false;
    waiting_.push_back(waiter);
    return true;
}

void CancelToken::detach(void* waiter) {
    std::lock_guard lock(mutex_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), waiter), waiting_.end());
}

}  // namespace lanhe
