#include "fake_transfer.h"

#include <algorithm>
#include <utility>

namespace lanhe {
namespace {

// The target runs one input at a time on one thread; the replies live for the length of it.
struct FakeReplies {
    std::vector<TransferResult> replies;
    std::size_t next = 0;
};

FakeReplies& fake_replies() {
    static FakeReplies fake;
    return fake;
}

}  // namespace

namespace fuzz {

void set_fake_replies(std::vector<TransferResult> replies) {
    fake_replies() = {std::move(replies), 0};
}

}  // namespace fuzz

bool transfer_ready() {
    return true;
}

TransferResult run_transfer(const TransferRequest&) {
    FakeReplies& fake = fake_replies();
    if (fake.replies.empty()) {
        TransferResult unreachable;
        unreachable.stage = TransferStage::send;
        return unreachable;
    }
    const TransferResult& reply = fake.replies[std::min(fake.next, fake.replies.size() - 1)];
    ++fake.next;
    return reply;
}

}  // namespace lanhe
