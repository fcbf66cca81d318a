/*
 * Checks how message stamps and fractional day numbers are turned into date texts under different
 * time zones and locales. Both settings belong to the whole process, so the tests change them
 * through ScopedEnv, which puts them back at the end of its scope, and invoke
 * LANHE_SKIP_UNLESS_ALONE before doing so. The UserLocale tests also compile a real locale into a
 * temporary folder, because clock style, day names and day-half markers depend on it.
 */
#include "script/wx_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "support/environment_setting.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// An environment setting for the life of the object; the C library reads the zone afresh at
// each change, which it would otherwise read only once.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : setting_(std::in_place, name, value.c_str()) {
        // Must come after the setting is in place, or the old zone would be read again.
        tzset();
    }
    ~ScopedEnv() {
        // A member is destroyed only after the destructor body, so the setting is ended by hand;
        // otherwise tzset would still see the temporary value.
        setting_.reset();
        tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::optional<test::EnvironmentSetting> setting_;
};

// POSIX zone rules, so that no zone database is needed: UTC, China, New York, Nepal.
const char* const ZONES[] = {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "NPT-5:45"};

struct StampCase {
    const char* stamp;
    const char* text;
};

// A stamp of exactly ten characters is taken as seconds and shown eight hours ahead of UTC
// whatever TZ says: 1489393629 is 08:27:09 UTC and appears as 16:27:09. Ten characters that are no
// number count as 0. The day is padded to two digits, the month is not.
TEST(WxTime, TenDigitStampsShowChinaTimeInEveryZone) {
    LANHE_SKIP_UNLESS_ALONE();
    const ScopedEnv locale("LC_ALL", "C");
    const StampCase cases[] = {
        {"1489393629", "2017-3-13 16:27:09"},  {"1488700000", "2017-3-05 15:46:40"},
        {"0000000000", "1970-1-01 08:00:00"},  {"2147483647", "2038-1-19 11:14:07"},
        {"9999999999", "2286-11-21 01:46:39"}, {"-999999999", "1938-4-25 06:13:21"},
        {"abcdefghij", "1970-1-01 08:00:00"},
    };
    for (const char* zone : ZONES) {
        const ScopedEnv tz("TZ", zone);
        for (const StampCase& c : cases) EXPECT_EQ(wx_time_to_text(c.stamp), c.text) << zone;
    }
}

struct ZoneCase {
    const char* zone;
    const char* stamp;
    const char* text;
};

// A stamp of another length is milliseconds in the local zone, and here the day is not padded.
// Parts of a second are rounded down, so -1 falls in the last second of 1969. An empty stamp is
// time 0, but text that is not a number gives an empty result, as does anything beyond 8.64e15,
// the largest time an ECMAScript date can hold.
TEST(WxTime, OtherStampsAreMillisecondsInTheMachineZone) {
    LANHE_SKIP_UNLESS_ALONE();
    const ZoneCase cases[] = {
        {"UTC0", "1489393629000", "2017-3-13 08:27:09"},
        {"CST-8", "1489393629000", "2017-3-13 16:27:09"},
        {"EST5EDT,M3.2.0,M11.1.0", "1489393629000", "2017-3-13 04:27:09"},
        {"EST5EDT,M3.2.0,M11.1.0", "1488700000000", "2017-3-5 02:46:40"},
        {"NPT-5:45", "1489393629000", "2017-3-13 14:12:09"},
        {"CST-8", "1488700000999.9", "2017-3-5 15:46:40"},
        {"CST-8", " 1488700000000\n", "2017-3-5 15:46:40"},
        {"UTC0", "", "1970-1-1 00:00:00"},
        {"CST-8", "", "1970-1-1 08:00:00"},
        {"EST5EDT,M3.2.0,M11.1.0", "", "1969-12-31 19:00:00"},
        {"UTC0", "-1", "1969-12-31 23:59:59"},
        {"UTC0", "1e3", "1970-1-1 00:00:01"},
        {"UTC0", "+86400000", "1970-1-2 00:00:00"},
        {"UTC0", "8.64e15", "275760-9-13 00:00:00"},
        {"UTC0", "8.64e15.1", ""},
        {"UTC0", "8.7e15", ""},
        {"UTC0", "1e400", ""},
        {"UTC0", "abc", ""},
        {"UTC0", "12abc", ""},
        {"UTC0", "Infinity", ""},
        {"UTC0", "nan", ""},
        {"UTC0", "-", ""},
        {"UTC0", "5e", ""},
    };
    for (const ZoneCase& c : cases) {
        const ScopedEnv tz("TZ", c.zone);
        EXPECT_EQ(wx_time_to_text(c.stamp), c.text) << c.zone << " " << c.stamp;
    }
    const ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(wx_time_to_text(std::string(1 << 20, '9')), "");
}

// time counts days from 1899-12-30, with the time of day as the fraction.
struct PictureCase {
    double time;
    Text date;
    Text time_picture;
    bool force24;
    Text text;
};

// The fraction is rounded to whole seconds, so 42799.99999999 moves on to the next midnight. Below
// zero the whole part counts days back while the fraction still runs forward: -1.25 is 06:00 on
// the day before day 0. Dates outside the years 100 to 9999, and values that are not finite, give
// an empty text.
TEST(FormatDateTime, WindowsPictures) {
    LANHE_SKIP_UNLESS_ALONE();
    const ScopedEnv locale("LC_ALL", "C");
    // The fraction times 86400 is 56800 seconds, which is 15:46:40.
    const double sunday = 42799.65740740741;  // 2017-03-05 15:46:40
    const PictureCase cases[] = {
        {sunday, "yyyy-M-dd ", "HH:mm:ss", false, "2017-3-05 15:46:40"},
        {sunday, "yyyy-M-dd ", "hh:mm:ss", false, "2017-3-05 03:46:40"},
        {sunday, "yyyy-M-dd ", "hh:mm:ss", true, "2017-3-05 15:46:40"},
        {sunday, "d/M/yy", "h:m:s t", false, "5/3/173:46:40 P"},
        {sunday, "dd.MM.yyyy ", "hh 'o''clock' tt", false, "05.03.2017 03 o'clock PM"},
        {sunday, "'day' d", "", false, "day 5"},
        {sunday, "ddd dddd MMM MMMM", "", false, "Sun Sunday Mar March"},
        {sunday, "y yyy yyyyy", "", false, "17 2017 2017"},
        {sunday, "hms", "dMy", false, "hmsdMy"},
        {sunday, "yy", "HH:mm", false, "15:46"},
        {sunday, "yyyy", "ss", false, "2017"},
        {sunday, gbk("yyyy年M月d日 "), gbk("H时m分"), false, gbk("2017年3月5日 15时46分")},
        {42799.0, "", "hh tt", false, "12 AM"},
        {42799.5, "", "hh tt", false, "12 PM"},
        {42799.99999999, "yyyy-M-dd ", "HH:mm:ss", false, "2017-3-06 00:00:00"},
        {-1.25, "yyyy-MM-dd ", "HH:mm", false, "1899-12-29 06:00"},
        {-657434.0, "yyyy-M-d", "", false, "0100-1-1"},
        {2958465.5, "yyyy-M-d ", "HH:mm", false, "9999-12-31 12:00"},
        {2958466.0, "yyyy-M-d", "", false, ""},
        {-657435.0, "yyyy-M-d", "", false, ""},
        {NAN, "yyyy-M-d", "HH:mm", false, ""},
        {INFINITY, "yyyy-M-d", "HH:mm", false, ""},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(format_date_time(c.time, c.date, c.time_picture, c.force24), c.text)
            << c.date << "|" << c.time_picture;
}

// A real user locale, compiled from the system's locale sources into a folder of its own.
class UserLocale : public ::testing::Test {
protected:
    void SetUp() override { LANHE_SKIP_UNLESS_ALONE(); }
    // The settings go back in the reverse of the order they were made, before the folder they
    // point to is removed. A failed removal does not throw.
    void TearDown() override {
        locale_.reset();
        path_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void use(const std::string& source) {
        const std::string name = source + ".UTF-8";
        std::filesystem::create_directories(folder_);
        const std::string command = "localedef -i " + source + " -f UTF-8 " +
                                    (folder_ / name).string() + " >/dev/null 2>&1";
        // The exit status is not used; whether the locale folder exists decides instead.
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (!std::filesystem::exists(folder_ / name)) GTEST_SKIP() << "no locale " << name;
        // LOCPATH is set first, so that the name in LC_ALL can be found in the new folder.
        path_.emplace("LOCPATH", folder_.string());
        locale_.emplace("LC_ALL", name);
    }

    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("lanhe-locale-" + std::to_string(getpid()));
    std::optional<ScopedEnv> path_;
    std::optional<ScopedEnv> locale_;
};

// The twelve-hour clock changes only ten-digit stamps, which then show 03:46:40 with no AM or PM.
// Millisecond stamps keep the 24-hour form, and force24 overrides the locale.
TEST_F(UserLocale, TwelveHourClock) {
    use("en_US");
    const ScopedEnv tz("TZ", "CST-8");
    EXPECT_EQ(locale_uses_24_hour(), 0);
    EXPECT_EQ(wx_time_to_text("1488700000"), "2017-3-05 03:46:40");
    EXPECT_EQ(wx_time_to_text("1489393629"), "2017-3-13 04:27:09");
    EXPECT_EQ(wx_time_to_text("1489393629000"), "2017-3-13 16:27:09");
    EXPECT_EQ(format_date_time(42799.65740740741, "", "tt hh:mm t"), "PM 03:46 P");
    EXPECT_EQ(format_date_time(42799.65740740741, "", "hh:mm", true), "15:46");
}

TEST_F(UserLocale, ChineseClock) {
    use("zh_CN");
    EXPECT_EQ(locale_uses_24_hour(), 1);
    EXPECT_EQ(wx_time_to_text("1488700000"), "2017-3-05 15:46:40");
    // A single t gives the first character of the marker, both GBK bytes of it, so 下午 is shortened
    // to 下.
    EXPECT_EQ(format_date_time(42799.65740740741, "MMMM ddd ", "tt h t"), gbk("三月 日 下午 3 下"));
    EXPECT_EQ(format_date_time(42799.25, "", "tt h"), gbk("上午 6"));
}

// An unknown locale name must not fail; the 24-hour clock is used.
TEST(LocaleUses24Hour, MissingLocaleFallsBackToTheCClock) {
    LANHE_SKIP_UNLESS_ALONE();
    const ScopedEnv locale("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(locale_uses_24_hour(), 1);
    const ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(wx_time_to_text("1489393629"), "2017-3-13 16:27:09");
}

}  // namespace
}  // namespace lanhe
