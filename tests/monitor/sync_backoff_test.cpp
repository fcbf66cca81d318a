/*
 * Checks the pauses that SyncBackoff hands out after failures in a row, with its default pauses
 * and with shortened ones.
 */
#include "monitor/sync_backoff.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

using std::chrono::milliseconds;

TEST(SyncBackoff, DoublesUpToTheLongestAndStartsOverAfterAnAnswer) {
    SyncBackoff backoff;
    // Twice 16000 would be 32000, so the longest pause, 30000, is given instead and then repeats.
    const long expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (long pause : expected) EXPECT_EQ(backoff.after_failure(), milliseconds(pause));
    backoff.after_answer();
    EXPECT_EQ(backoff.after_failure(), milliseconds(1000));
}

TEST(SyncBackoff, KeepsToShortenedPauses) {
    SyncBackoff backoff({milliseconds(10), milliseconds(25)});
    EXPECT_EQ(backoff.after_failure(), milliseconds(10));
    EXPECT_EQ(backoff.after_failure(), milliseconds(20));
    EXPECT_EQ(backoff.after_failure(), milliseconds(25));
}

}  // namespace
}  // namespace lanhe
