#pragma once
// The libpq connection string of the head office's server, as `[chain] connection` gives it:
// read with libpq's own parser, shown with its password masked, and completed with the
// till's time limits.
#include <chrono>
#include <string>

#include "chain/chain_error.h"

namespace lanhe {

struct ChainLimits {
    // How long a connection may take to be made, and a statement to run on the server.
    std::chrono::seconds connect_timeout{10};
    std::chrono::milliseconds statement_timeout{30000};
};

// The connection string as the log and the messages may show it: every password "***"; a
// string libpq cannot read is shown as "(unreadable)".
std::string masked_connection(const std::string& connection);

// The string the till connects with (keyword = value form): the shop's own settings, with TLS
// and the server's certificate and name checked (sslmode=verify-full) and a connect time-out
// where it sets none, and the statement time-out before its own options (so that its own
// wins). Fails with libpq's reason, its quoted parts left out since they may be a
// password (`unreadable`), when libpq cannot read it.
Outcome<std::string, ChainError> till_connection_string(const std::string& connection,
                                                        const ChainLimits& limits);

}  // namespace lanhe
