#include "ledger/business_day.h"

#include <gtest/gtest.h>

#include "ledger_fixture.h"

namespace lanhe {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(BusinessDay, IsTheLocalDateShiftedByTheDayStart)
{
    const FixedZone china{hours(8)};
    struct Case {
        std::chrono::system_clock::time_point when;
        minutes day_starts;
        Day day;
    };
    for (const Case& c : {
             // Midnight in UTC+8 is 16:00 UTC of the day before.
             Case{china_time(2026, 12, 21, 0, 0), minutes(0), day_of(2026, 12, 21)},
             Case{china_time(2026, 12, 20, 23, 59, 59), minutes(0), day_of(2026, 12, 20)},
             Case{china_time(2026, 12, 22, 3, 59, 59), hours(4), day_of(2026, 12, 21)},
             Case{china_time(2026, 12, 22, 4, 0), hours(4), day_of(2026, 12, 22)},
             Case{china_time(2027, 1, 1, 2, 0), hours(4) + minutes(30), day_of(2026, 12, 31)},
             Case{china_time(2028, 3, 1, 1, 0), hours(2), day_of(2028, 2, 29)},
         })
        EXPECT_EQ(day_text(business_day(c.when, china, c.day_starts)), day_text(c.day))
            << day_text(c.day);
}

TEST(BusinessDay, LocalClockFollowsTheZone)
{
    const auto when = china_time(2026, 12, 21, 15, 30, 5) + std::chrono::milliseconds(999);
    EXPECT_EQ(local_clock_text(when, FixedZone{hours(8)}), "15:30:05");
    EXPECT_EQ(local_clock_text(when, FixedZone{hours(0)}), "07:30:05");
    EXPECT_EQ(local_clock_text(when, FixedZone{-hours(9)}), "22:30:05");
}

TEST(ParseDay, TakesOnlyRealDatesWrittenYYYYMMDD)
{
    const auto day = parse_day("2026-12-21");
    ASSERT_TRUE(day.ok()) << day.error();
    EXPECT_EQ(day.value(), day_of(2026, 12, 21));
    EXPECT_TRUE(parse_day("2028-02-29").ok());
    for (const char* bad : {"", "2026-12-2", "2026-1-21", "26-12-21", "2026/12/21", "2026-13-01",
                            "2026-00-10", "2026-02-29", "2026-12-32", "2026-12-21 ", "２026-12-21",
                            "2026-12-21x", "+026-12-21", "20261221"}) {
        const auto parsed = parse_day(bad);
        EXPECT_FALSE(parsed.ok()) << bad;
        EXPECT_FALSE(parsed.error().empty()) << bad;
    }
}

}  // namespace
}  // namespace lanhe
