#pragma once
// Stands in for the transfer engine in the session target: every request the session makes is
// built as in the program, then answered at once with the reply the fuzzer wrote, without any
// network. Linked before the core library, its run_transfer and curl_ready take the place of
// libcurl's engine.
#include <string>

#include "http/curl_transfer.h"
#include "types.h"

namespace lanhe::fuzz {

// The answer to the requests that follow: where the exchange stops, the header block (status
// line and headers) and the body.
void set_fake_reply(TransferStage stage, std::string header_block, Bytes body);

}  // namespace lanhe::fuzz
