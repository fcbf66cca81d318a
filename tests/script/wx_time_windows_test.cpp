// The date and time texts on Windows, where the user's locale and zone are the system's own
// settings (under wine: English, United States, from the test run's C locale).
#include <gtest/gtest.h>

#include <cmath>

#include "script/wx_time.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// The stamp is read as Unix seconds and shown at UTC+8: 1488700000 is 07:46:40 UTC, so the text
// says 15:46:40.
TEST(WxTimeOnWindows, TenDigitStampsShowChinaTimeInTheUsersClock) {
    const bool clock24 = locale_uses_24_hour() != 0;
    const struct {
        const char* stamp;
        const char* text24;
        const char* text12;
    } cases[] = {
        {"1489393629", "2017-3-13 16:27:09", "2017-3-13 04:27:09"},
        {"1488700000", "2017-3-05 15:46:40", "2017-3-05 03:46:40"},
        {"0000000000", "1970-1-01 08:00:00", "1970-1-01 08:00:00"},
        {"9999999999", "2286-11-21 01:46:39", "2286-11-21 01:46:39"},
    };
    // On a 12-hour clock the text carries no AM or PM, so 16:27:09 turns into a bare 04:27:09.
    for (const auto& c : cases)
        EXPECT_EQ(wx_time_to_text(c.stamp), clock24 ? c.text24 : c.text12) << c.stamp;
}

TEST(WxTimeOnWindows, OtherStampsNeedANumber) {
    EXPECT_EQ(wx_time_to_text("abc"), "");
    EXPECT_FALSE(wx_time_to_text("1489393629000").empty());
}

TEST(FormatDateTimeOnWindows, PicturesAndTheUsersNames) {
    // Whole days count from 1899-12-30 and the fraction is the time of day: 0.65740740741 of 86400
    // seconds is 56800, or 15:46:40.
    const double sunday = 42799.65740740741;  // 2017-03-05 15:46:40
    EXPECT_EQ(format_date_time(sunday, "yyyy-M-dd ", "HH:mm:ss"), "2017-3-05 15:46:40");
    // The last argument makes "hh" count to 24; without it the next check gets 03 for the same
    // hour.
    EXPECT_EQ(format_date_time(sunday, "yyyy-M-dd ", "hh:mm:ss", true), "2017-3-05 15:46:40");
    EXPECT_EQ(format_date_time(sunday, "dd.MM.yyyy ", "hh 'o''clock' tt"),
              "05.03.2017 03 o'clock PM");
    EXPECT_EQ(format_date_time(sunday, "ddd dddd MMM MMMM", ""), "Sun Sunday Mar March");
    EXPECT_EQ(format_date_time(sunday, gbk("yyyy年M月d日 "), gbk("H时m分")),
              gbk("2017年3月5日 15时46分"));
    EXPECT_EQ(format_date_time(42799.0, "", "hh tt"), "12 AM");
    // Day 2958465 is 9999-12-31, so this is the first day past the range and gives no text.
    EXPECT_EQ(format_date_time(2958466.0, "yyyy-M-d", ""), "");
    EXPECT_EQ(format_date_time(NAN, "yyyy-M-d", "HH:mm"), "");
}

}  // namespace
}  // namespace lanhe
