#pragma once
// The sync reply between its request and the ledger's commit of its receipts. The quit
// sequence waits for it, so that a reply the service handed over is kept before the process
// ends.
#include <mutex>

namespace lanhe {

class ReplyInHand {
public:
    // Held by the monitor from its sync request until the reply's receipts are committed.
    std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }
    // Returns once no reply is in hand (at once when none is).
    void wait_kept() { const std::lock_guard wait(mutex_); }

private:
    std::mutex mutex_;
};

}  // namespace lanhe
