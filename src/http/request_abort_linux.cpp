#include <curl/curl.h>

#include "http/request_abort.h"

namespace lanhe {

// The waiting handles are libcurl multi handles: a wakeup ends their poll at once.
void CancelToken::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    for (void* multi : waiting_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

}  // namespace lanhe
