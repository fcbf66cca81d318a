/*
 * Feeds SyncOutage a scripted series of check results at made-up times and compares the change it
 * reports after each. The outage object carries its state from one step to the next, so the steps
 * must stand in order of time.
 */
#include "monitor/sync_outage.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using Change = SyncOutage::Change;

struct Step {
    std::chrono::milliseconds at;  // since the start
    bool answered;
    Change change;
};

void run(SyncOutage& outage, std::initializer_list<Step> steps) {
    // A fixed point instead of a clock reading, so minutes of outage pass without waiting.
    const SyncOutage::TimePoint start{};
    for (const Step& step : steps)
        EXPECT_EQ(outage.after_check(step.answered, start + step.at), step.change)
            << step.at.count() << " ms";
}

TEST(SyncOutage, BeginsOnceTheChecksHaveGoneUnansweredForTheLimit) {
    SyncOutage outage(120s);
    // The count runs from the first unanswered check, at 1 s: with the limit of 120 s the outage
    // begins at 121 s, and 120999 ms is one millisecond short.
    run(outage, {{0ms, true, Change::none},
                 {1s, false, Change::none},
                 {60s, false, Change::none},
                 {120999ms, false, Change::none},
                 {121s, false, Change::began},
                 // Told once: the checks that keep failing change nothing.
                 {150s, false, Change::none},
                 {600s, false, Change::none}});
    EXPECT_TRUE(outage.in_outage());
    run(outage, {{601s, true, Change::ended}, {602s, true, Change::none}});
    EXPECT_FALSE(outage.in_outage());
}

TEST(SyncOutage, AnAnswerInBetweenStartsTheCountAgain) {
    SyncOutage outage(10s);
    // The answer at 9.5 s drops the count begun at 0 s; the next one starts at 15 s and reaches 10
    // s at 25 s.
    run(outage, {{0s, false, Change::none},
                 {9s, false, Change::none},
                 {9500ms, true, Change::none},
                 {15s, false, Change::none},
                 {24s, false, Change::none},
                 {25s, false, Change::began},
                 {26s, true, Change::ended},
                 // A second outage is told again.
                 {27s, false, Change::none},
                 {37s, false, Change::began}});
}

}  // namespace
}  // namespace lanhe
