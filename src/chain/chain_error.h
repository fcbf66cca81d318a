#pragma once
// What kind of trouble an outcome of the chain's failed on; its text gives the reason.
#include "text/outcome.h"

namespace lanhe {

enum class ChainError {
    no_chain,       // the configuration names no head office
    unreadable,     // the `[chain] connection` cannot be read
    server,         // the server cannot be reached, or refused what was sent
    bad_arguments,  // a command line the report cannot take
};

}  // namespace lanhe
