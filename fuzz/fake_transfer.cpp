#include "fake_transfer.h"

#include <cstdlib>
#include <utility>

namespace lanhe {
namespace {

// The target runs one input at a time on one thread; the reply lives for the length of it.
TransferResult& fake_reply() {
    static TransferResult reply;
    return reply;
}

long status_of(const std::string& header_block) {
    const auto space = header_block.find(' ');
    if (space == std::string::npos) return 0;
    return std::strtol(header_block.substr(space + 1, 3).c_str(), nullptr, 10);
}

}  // namespace

namespace fuzz {

void set_fake_reply(TransferStage stage, std::string header_block, Bytes body) {
    TransferResult& reply = fake_reply();
    reply.stage = stage;
    reply.status = status_of(header_block);
    reply.header_block = std::move(header_block);
    reply.body = std::move(body);
}

}  // namespace fuzz

bool curl_ready() {
    return true;
}

TransferResult run_transfer(const TransferRequest&) {
    return fake_reply();
}

}  // namespace lanhe
