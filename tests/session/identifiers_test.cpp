/*
 * Checks small text helpers: time stamps, strings of random digits and the count of one text
 * inside another. Stamps are tested twice, first from fixed times given to format_time_stamp and
 * then live, with make_time_stamp held between two readings of the system clock. Random digits
 * have no fixed answer, so only their number and their range are checked. The tests share no
 * fixture and need no order.
 */
#include "session/identifiers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lanhe {
namespace {

struct StampCase {
    std::int64_t seconds;
    int milliseconds;
    bool ten_digits;
    Text expected;
};

// The seconds are joined to milliseconds of three digits, then zeros fill the right up to 13:
// 86399 and 5 give 86399005 and then 8639900500000. The ten-digit form keeps the first ten of
// these.
TEST(TimeStamp, FormatsSecondsAndMilliseconds) {
    const StampCase cases[] = {
        {1700000000, 7, false, "1700000000007"},
        {1700000000, 42, false, "1700000000042"},
        {1700000000, 999, false, "1700000000999"},
        {1700000000, 7, true, "1700000000"},
        {86399, 5, false, "8639900500000"},  // the first day: five digits, padded to 13
        {86399, 5, true, "8639900500"},
        {0, 0, false, "0000000000000"},
        {17000000000, 1, false, "17000000000001"},  // the year 2508: 14 digits stay whole
    };
    for (const StampCase& c : cases)
        EXPECT_EQ(format_time_stamp(c.seconds, c.milliseconds, c.ten_digits), c.expected)
            << c.seconds;
}

// The stamp is the Unix time in milliseconds whatever the machine's time zone.
TEST(TimeStamp, IsTheUnixTimeNow) {
    using namespace std::chrono;
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const Text stamp = make_time_stamp();
    const Text seconds = make_time_stamp(true);
    const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(stamp.size(), 13u);
    EXPECT_GE(std::stoll(stamp), before);
    EXPECT_LE(std::stoll(stamp), after);
    ASSERT_EQ(seconds.size(), 10u);
    // The ten-digit stamp drops the milliseconds, so the bounds are cut to whole seconds too.
    EXPECT_GE(std::stoll(seconds), before / 1000);
    EXPECT_LE(std::stoll(seconds), after / 1000);
}

TEST(RandomDigits, DrawFromTheKindsDigits) {
    const std::pair<int, Text> kinds[] = {
        {0, "0123456789"}, {1, "13579"}, {2, "02468"}, {-1, "02468"}};
    for (const auto& [kind, allowed] : kinds) {
        const Text digits = random_digits(15, kind);
        ASSERT_EQ(digits.size(), 15u);
        EXPECT_EQ(digits.find_first_not_of(allowed), Text::npos) << digits;
    }
    const Text device_id = "e" + random_digits(15);
    EXPECT_EQ(device_id.size(), 16u);
    EXPECT_EQ(device_id[0], 'e');
    EXPECT_EQ(random_digits(0), "");
    EXPECT_EQ(random_digits(-3), "");
}

struct CountCase {
    Text text;
    Text part;
    bool case_sensitive;
    int expected;
};

// The search goes on behind each match, so "aa" is found in "aaaa" at 0 and 2, not at 1. An empty
// part counts as 0.
TEST(CountOccurrences, CountsMatchesWithoutOverlap) {
    const CountCase cases[] = {
        {"1_100|2_200|3_300", "_", false, 3},
        {"", "_", false, 0},
        {"abc", "", false, 0},
        {"aaaa", "aa", false, 2},
        {"aAaA", "aa", false, 2},
        {"aAaA", "aa", true, 0},
        {"\x8A_x_", "_", true, 1},  // the first "_" is the second byte of a character
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(count_occurrences(c.text, c.part, c.case_sensitive), c.expected) << c.text;
}

}  // namespace
}  // namespace lanhe
