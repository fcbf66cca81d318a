#pragma once
// A till of a chain sends the rows its ledger owes to the head office. A build without the
// chain's library (on Windows: libpqxx has no build there) sends nothing, and the rows wait
// in the ledger's outbox.
#include <memory>

#include "ledger/ledger.h"
#include "monitor/watch_status.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"

namespace lanhe {

// The sending under way; destroying it stops it, cutting a statement on the server short.
class ChainSending {
public:
    virtual ~ChainSending() = default;
};

// The sending for the chain settings of `config`, its progress told on `status`, which it
// also tells the head office; null when the program is no till of a chain or this build
// cannot send. Everything given must outlive it.
std::unique_ptr<ChainSending> start_chain_sending(const Config& config, Ledger& ledger,
                                                  Clock& clock, Log& log, WatchStatus& status);

}  // namespace lanhe
