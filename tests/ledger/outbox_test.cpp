// The chain's outbox in a real ledger file: every receipt and every span of unwatched time
// owed in the transaction that keeps it, read oldest first, removed once settled, and kept
// across a restart of the process.
#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger_fixture.h"

namespace lanhe {
namespace {

using std::chrono::minutes;

class Outbox : public LedgerFolder {
protected:
    std::unique_ptr<Ledger> open_till() {
        LedgerOptions till = options();
        till.owes_chain = true;
        return std::make_unique<Ledger>(till, clock_, zone_);
    }
};

std::vector<OwedRow> owed_of(Ledger& ledger) {
    const auto owed = ledger.owed(100);
    EXPECT_TRUE(owed.ok()) << owed.error();
    return owed.ok() ? owed.value() : std::vector<OwedRow>{};
}

TEST_F(Outbox, EveryReceiptAndSpanIsOwedOnceInOrderUntilSettledAndAcrossARestart) {
    auto ledger = open_till();
    int woken = 0;
    ledger->on_owed([&] { ++woken; });
    const auto lost = clock_.now + minutes(1);
    ASSERT_EQ(ledger->record(receipt("12.50", "A1")).status, RecordStatus::recorded);
    ASSERT_EQ(ledger->record(receipt("12.50", "A1")).status, RecordStatus::duplicate);
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, lost).ok());
    ASSERT_TRUE(ledger->end_unwatched(lost + minutes(5)).ok());
    ASSERT_EQ(ledger->record(receipt("3.00", "A2")).status, RecordStatus::recorded);
    EXPECT_EQ(woken, 4);

    ledger = open_till();  // the next process finds what the last one owed
    const auto owed = owed_of(*ledger);
    ASSERT_EQ(owed.size(), 4u);
    ASSERT_TRUE(owed[0].receipt);
    EXPECT_EQ(owed[0].receipt->match_code, "A1");
    EXPECT_EQ(owed[0].receipt->fen, 1250);
    EXPECT_EQ(owed[0].receipt->nickname, gbk("澜禾小店"));
    // The span's start and its end are both owed, each read as the span is now: ended.
    for (const int i : {1, 2}) {
        ASSERT_TRUE(owed[i].period) << i;
        EXPECT_EQ(owed[i].period->start, lost);
        EXPECT_EQ(owed[i].period->end, lost + minutes(5));
        EXPECT_EQ(owed[i].period->cause, UnwatchedCause::session_lost);
    }
    EXPECT_EQ(owed[3].receipt->match_code, "A2");
    EXPECT_EQ(ledger->owed_summary().value().count, 4);
    EXPECT_EQ(ledger->owed_summary().value().oldest, clock_.now);

    ASSERT_TRUE(ledger->settle({owed[0].id, owed[1].id}).ok());
    const auto left = owed_of(*ledger);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, owed[2].id);
    ASSERT_TRUE(ledger->settle({left[0].id, left[1].id}).ok());
    EXPECT_EQ(ledger->owed_summary().value().count, 0);
    EXPECT_FALSE(ledger->owed_summary().value().oldest);
}

TEST_F(Outbox, ATillOfNoChainOwesNothing) {
    auto ledger = open();
    ASSERT_EQ(ledger->record(receipt("12.50", "A1")).status, RecordStatus::recorded);
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, clock_.now).ok());
    EXPECT_TRUE(owed_of(*ledger).empty());
}

TEST_F(Outbox, AReceiptKeptInMemoryWhileTheFileFailsIsOwedOnceItIsWritten) {
    auto ledger = open_till();
    ASSERT_EQ(ledger->record(receipt("1.00", "A1")).status, RecordStatus::recorded);
    ledger->limit_size(1);  // the disk is full
    for (int i = 0; i < 50; ++i)
        ledger->record(receipt("1.00", "B" + std::to_string(i), std::string(2000, 'x')));
    ASSERT_GT(ledger->pending_count(), 0u);
    ledger->limit_size(0);
    ASSERT_TRUE(ledger->retry().ok());
    EXPECT_EQ(ledger->owed_summary().value().count, 51);
}

}  // namespace
}  // namespace lanhe
