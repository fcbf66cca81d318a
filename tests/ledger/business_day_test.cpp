/*
 * Checks how a moment becomes a business day, how the local clock is written and which dates
 * parse_day takes. FixedZone keeps most cases independent of the machine; the SystemZone test sets
 * TZ for the whole process and has to put it back at its end.
 */
#include "ledger/business_day.h"

#include <stdlib.h>

#include <ctime>

#include <gtest/gtest.h>

#include "ledger_fixture.h"

namespace lanhe {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(BusinessDay, IsTheLocalDateShiftedByTheDayStart) {
    const FixedZone china{hours(8)};
    struct Case {
        std::chrono::system_clock::time_point when;
        minutes day_starts;
        Day day;
    };
    // With a day start of 04:00, 03:59:59 on the 22nd still belongs to the 21st. The shift also
    // crosses a year: 02:00 on 1 January less 4:30 is 21:30 on 31 December.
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

TEST(BusinessDay, LocalClockFollowsTheZone) {
    // The 999 milliseconds must be cut off, not rounded up to :06.
    const auto when = china_time(2026, 12, 21, 15, 30, 5) + std::chrono::milliseconds(999);
    EXPECT_EQ(local_clock_text(when, FixedZone{hours(8)}), "15:30:05");
    EXPECT_EQ(local_clock_text(when, FixedZone{hours(0)}), "07:30:05");
    EXPECT_EQ(local_clock_text(when, FixedZone{-hours(9)}), "22:30:05");
}

TEST(SystemZone, FollowsTheMachinesZoneAndItsSummerTime) {
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, which may make the pointer from getenv stale; afterwards
    // saved just tells whether TZ was set at all.
    const std::string saved_zone = saved ? saved : "";
    // One object serves all the changes of TZ below, so offset_at has to follow the zone in force
    // at each call instead of one remembered from construction.
    const SystemZone zone;
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    EXPECT_EQ(zone.offset_at(china_time(2026, 12, 21, 12, 0)), hours(8));
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    EXPECT_EQ(zone.offset_at(china_time(2026, 1, 15, 12, 0)), -hours(5));
    EXPECT_EQ(zone.offset_at(china_time(2026, 7, 15, 12, 0)), -hours(4));
    // 00:30 on 1 November 2026 (04:30 UTC, daylight time), with the day starting at 01:00,
    // still counts for 31 October.
    const auto night =
        std::chrono::sys_days(std::chrono::year(2026) / 11 / 1) + hours(4) + minutes(30);
    EXPECT_EQ(day_text(business_day(night, zone, hours(1))), "2026-10-31");
    if (saved)
        ::setenv("TZ", saved_zone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(ParseDay, TakesOnlyRealDatesWrittenYYYYMMDD) {
    const auto day = parse_day("2026-12-21");
    ASSERT_TRUE(day.ok()) << day.error();
    EXPECT_EQ(day.value(), day_of(2026, 12, 21));
    EXPECT_TRUE(parse_day("2028-02-29").ok());
    // Some of these have the right length and fail for other reasons: "+026-12-21" would pass a
    // number reader that takes a sign, and 2026-02-29 is well formed but 2026 is no leap year.
    for (const char* bad : {"", "2026-12-2", "2026-1-21", "26-12-21", "2026/12/21", "2026-13-01",
                            "2026-00-10", "2026-02-29", "2026-12-32", "2026-12-21 ", "２026-12-21",
                            "2026-12-21x", "+026-12-21", "20261221"}) {
        const auto parsed = parse_day(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_EQ(parsed.code(), LedgerError::not_a_day) << bad;
        EXPECT_FALSE(parsed.error().empty()) << bad;
    }
}

}  // namespace
}  // namespace lanhe
