// Two programs on one ledger path: the second is refused the file, says so, and keeps its
// receipts in memory until the first has ended, instead of sharing the mark of the watching
// program.
#include <gtest/gtest.h>

#include <filesystem>

#include "offline_program.h"
#include "support/fake_clock.h"

namespace lanhe {
namespace {

TEST(OneProgramALedger, ASecondProgramOnTheSameLedgerIsRefusedUntilTheFirstEnds) {
    const std::filesystem::path folder = std::filesystem::current_path();
    testing::FakeClock clock;
    auto first = testing::offline_program(folder, clock);
    ASSERT_EQ(first->ledger().problem(), "");
    auto second = testing::offline_program(folder, clock);
    EXPECT_NE(second->ledger().problem().find(gbk("另一个收款监控程序")), Text::npos);
    EXPECT_FALSE(second->ledger().end_unwatched(clock.system_now()).ok());
    EXPECT_TRUE(first->ledger().end_unwatched(clock.system_now()).ok());

    ASSERT_TRUE(first->ledger().close().ok());  // the first program's clean end
    EXPECT_TRUE(second->ledger().retry().ok());
    EXPECT_EQ(second->ledger().problem(), "");
    EXPECT_TRUE(second->ledger().end_unwatched(clock.system_now()).ok());
}

}  // namespace
}  // namespace lanhe
