#include "program/program_chain.h"

namespace lanhe {

// The rows stay owed in the ledger's outbox, so that a till of this build moved to one that
// sends loses none of them.
std::unique_ptr<ChainSending> start_chain_sending(const Config& config, Ledger&, Clock&, Log& log,
                                                  WatchStatus&) {
    if (config.chain.configured())
        log.line("chain",
                 "[chain] is set, but this build sends nothing to the head office: the receipts "
                 "wait in the ledger");
    return nullptr;
}

}  // namespace lanhe
