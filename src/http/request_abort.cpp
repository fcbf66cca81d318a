#include "http/request_abort.h"

#include <algorithm>

#include <curl/curl.h>

namespace lanhe {

void CancelToken::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    for (void* multi : waiting_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void CancelToken::reset() {
    cancelled_ = false;
}

bool CancelToken::cancelled() const {
    return cancelled_;
}

bool CancelToken::attach(void* multi_handle) {
    std::lock_guard lock(mutex_);
    // Checked under the lock, so that a cancel() racing with this either sees the handle
    // and wakes it, or the request sees the flag and never starts.
    if (cancelled_) return false;
    waiting_.push_back(multi_handle);
    return true;
}

void CancelToken::detach(void* multi_handle) {
    std::lock_guard lock(mutex_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), multi_handle), waiting_.end());
}

}  // namespace lanhe
