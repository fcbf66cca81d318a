#include <windows.h>

#include "http/request_abort.h"

namespace lanhe {

// The waiters are the events that requests in flight wait on besides the network.
void CancelToken::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    for (void* event : waiting_) SetEvent(static_cast<HANDLE>(event));
}

}  // namespace lanhe
