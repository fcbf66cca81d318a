#pragma once
// Stands in for the transfer engine in the session target: every request the session makes is
// built as in the program, then answered at once with the reply the fuzzer wrote, without any
// network. Linked before the core library, its run_transfer and transfer_ready take the place of
// libcurl's engine.
#include <string>
#include <vector>

#include "http/transfer.h"
#include "text/types.h"

namespace lanhe::fuzz {

// The answers to the requests that follow, one each in turn; the last one answers every request
// after it, and no answer at all is a connection that failed.
void set_fake_replies(std::vector<TransferResult> replies);

}  // namespace lanhe::fuzz
