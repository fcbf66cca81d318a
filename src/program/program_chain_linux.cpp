/*
 * Builds the chain's sender from the configuration and ties it to the watch status in both
 * directions: the sender's progress is reported to the status, and the status text is handed to
 * the sender until destruction unsubscribes it.
 */
#include "chain/chain_sender.h"
#include "program/program_chain.h"

namespace lanhe {
namespace {

ChainSenderOptions sender_options(const ChainSettings& chain) {
    ChainSenderOptions options;
    options.connection = chain.connection;
    options.name = {chain.shop, chain.till};
    return options;
}

// The sender and the status line it sends beside the rows, which it hears of as an observer.
class ChainSenderSending final : public ChainSending {
public:
    ChainSenderSending(const Config& config, Ledger& ledger, Clock& clock, Log& log,
                       WatchStatus& status)
        : status_(status),
          sender_(sender_options(config.chain), ledger, clock, &log,
                  [&status](const ChainProgress& progress) {
                      status.report_chain(progress.waiting_long, progress.conflicts);
                  }),
          observer_(status.subscribe(
              [this](const WatchReport&, const Text& text) { sender_.set_status(text); })) {}
    // This body runs before the members are destroyed, so the observer, whose callback uses
    // sender_, is removed while sender_ still exists.
    ~ChainSenderSending() override { status_.unsubscribe(observer_); }

private:
    WatchStatus& status_;
    // Declared before observer_, and so built first: the callback subscribed there uses it.
    ChainSender sender_;
    const int observer_;
};

}  // namespace

std::unique_ptr<ChainSending> start_chain_sending(const Config& config, Ledger& ledger,
                                                  Clock& clock, Log& log, WatchStatus& status) {
    if (!config.chain.configured()) return nullptr;
    return std::make_unique<ChainSenderSending>(config, ledger, clock, log, status);
}

}  // namespace lanhe
