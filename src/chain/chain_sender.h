#pragma once
// The sender of a chain's till: a worker that sends what the ledger's outbox owes to the head
// office's server, oldest first, one batch a transaction, and removes it from the outbox once
// the server has committed it. While the server cannot be reached the rows wait and the
// worker tries again after pauses from 1 s to 5 min; the log tells each outage and its end.
// Receipts are listed and announced as ever: the worker only reads the ledger.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "chain/chain_connection.h"
#include "chain/chain_link.h"
#include "ledger/ledger.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace lanhe {

struct ChainSenderOptions {
    std::string connection;  // `[chain] connection`, as the shop wrote it
    TillName name;
    ChainLimits limits;
    std::size_t batch_rows = 500;
    // How often lanhe.tills hears from the till when it has nothing to send.
    std::chrono::milliseconds sign_of_life{60000};
    // Rows owed longer than this are shown to the shop.
    std::chrono::milliseconds shown_after{60000};
};

// What the shop is shown of the sending.
struct ChainProgress {
    std::int64_t owed = 0;          // rows the head office has yet to get
    std::int64_t waiting_long = 0;  // `owed` once the oldest has waited past `shown_after`
    bool reachable = false;         // the last try reached the server
    int conflicts = 0;  // receipts the server holds with another amount, since the start
    bool operator==(const ChainProgress&) const = default;
};

class ChainSender {
public:
    // Told of every change of the progress, on the worker's thread.
    using Observer = std::function<void(const ChainProgress&)>;

    // Starts the worker; the ledger, the clock and the log outlive the sender (the log may be
    // null). The ledger wakes the worker for each row it owes.
    ChainSender(ChainSenderOptions options, Ledger& ledger, Clock& clock, Log* log,
                Observer changed = {});
    // Stops the worker, cutting a statement on the server short, and joins it.
    ~ChainSender();
    ChainSender(const ChainSender&) = delete;
    ChainSender& operator=(const ChainSender&) = delete;

    // A row is owed: sent at once while the server answers. Any thread.
    void wake();
    // The status line's words, shown in lanhe.tills. Any thread.
    void set_status(const Text& status);
    ChainProgress progress() const;

private:
    void run(std::stop_token stop);
    bool send_owed(const std::stop_token& stop);
    bool send_batch(const std::vector<OwedRow>& rows, std::int64_t owed_after);
    bool connect();
    void drop_link();
    void cancel_statement();
    void tell_if_due();
    void went_down(const Text& why);
    void came_back();
    void log_conflicts(const BatchOutcome& outcome);
    void pause(std::chrono::milliseconds pause, const StopSignal& halt);
    void wait_for_rows(const std::stop_token& stop);
    void publish(std::optional<bool> reachable = std::nullopt);
    void write_log(const Text& text);
    Text status_copy() const;

    const ChainSenderOptions options_;
    Ledger& ledger_;
    Clock& clock_;
    Log* log_;
    Observer changed_;

    mutable std::mutex mutex_;  // guards the rest, but for the worker's own state below
    std::condition_variable_any rows_owed_;
    bool woken_ = false;
    Text status_;
    ChainProgress progress_;
    std::unique_ptr<ChainLink> link_;  // made and dropped by the worker, cancelled by any

    // The worker's own.
    std::optional<std::chrono::steady_clock::time_point> down_since_;
    std::chrono::steady_clock::time_point last_told_{};
    int conflicts_ = 0;

    std::jthread worker_;  // last: started once everything above is made
};

}  // namespace lanhe
