/*
 * Turns time stamps into text along two routes. A stamp of ten characters counts seconds, is moved
 * to UTC+8, becomes an OLE date and goes through format_date_time; other stamps are read as
 * milliseconds and shown in the machine's zone. format_date_time splits the date into calendar
 * fields, then expands a date picture and a time picture through the shared expand_picture. Month
 * names, day names and AM/PM markers come from a locale kept per thread.
 */
#include "script/wx_time.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "script/script_number.h"
#include "script/time_locale.h"
#include "text/leading_number.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr double OLE_UNIX_EPOCH = 25569;        // 1970-01-01 as an OLE automation date
constexpr double OLE_FIRST_DAY = -657434;       // 0100-01-01
// The upper bound is exclusive, so the last day may still carry a time of day.
constexpr double OLE_AFTER_LAST_DAY = 2958466;  // 10000-01-01
constexpr long long SECONDS_PER_DAY = 86400;
constexpr long long CHINA_OFFSET = 8 * 3600;  // the service's stamps are shown as UTC+8
constexpr double MAX_SCRIPT_TIME = 8.64e15;   // the largest time a script Date holds, in ms

// The locale settings a TimeLocale is made from, as the environment has them now.
std::string locale_settings() {
    std::string settings;
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // The line break keeps each value in its place, so the same name set in LC_ALL and in LANG
        // gives different texts. Unset and empty count as the same.
        settings += std::string(value ? value : "") + '\n';
    }
    return settings;
}

// Making a locale reads its files, and a burst of receipts converts hundreds of stamps: each
// thread keeps the locale of the settings it last saw and makes it anew when they change.
const TimeLocale& time_locale() {
    thread_local std::string settings;
    thread_local std::unique_ptr<TimeLocale> locale;
    std::string now = locale_settings();
    if (!locale || now != settings) {
        // This destroys the previous locale, so a reference from an earlier call on this thread
        // must not be kept across calls. settings is updated only afterwards, so if the
        // construction throws, the next call tries again.
        locale = std::make_unique<TimeLocale>();
        settings = std::move(now);
    }
    return *locale;
}

struct SystemTime {
    std::chrono::year_month_day date;
    unsigned weekday;  // 0 = Sunday
    long long hour, minute, second;
};

// An OLE automation date: whole days from 1899-12-30 and, whatever the sign, the time of
// day as the fraction. Rounded to the second.
bool to_system_time(double time, SystemTime& out) {
    // Written as a negated range test so that NaN is refused too.
    if (!(time >= OLE_FIRST_DAY && time < OLE_AFTER_LAST_DAY)) return false;
    const double whole_days = std::trunc(time);
    long long days = static_cast<long long>(whole_days);
    // The fraction counts forward even before 1899: -1.25 is day -1 at 06:00, thus 1899-12-29
    // 06:00. Rounding also absorbs the small error a double leaves in the fraction.
    long long seconds = std::llround(std::fabs(time - whole_days) * SECONDS_PER_DAY);
    // A fraction such as 0.999999 rounds to 86400 seconds, which is midnight of the next day.
    if (seconds >= SECONDS_PER_DAY) {
        seconds -= SECONDS_PER_DAY;
        ++days;
    }
    using namespace std::chrono;
    const sys_days day = sys_days(year(1899) / December / 30) + std::chrono::days(days);
    out.date = year_month_day(day);
    // That carry can push the last permitted day into the year 10000, after the range test at the
    // top has passed.
    if (static_cast<int>(out.date.year()) > 9999) return false;
    out.weekday = weekday(day).c_encoding();
    out.hour = seconds / 3600;
    out.minute = seconds / 60 % 60;
    out.second = seconds % 60;
    return true;
}

std::string number(long long value, std::size_t width) {
    std::string digits = std::to_string(value);
    // Pads but never cuts: 7 with width 2 gives 07, and 12 with width 1 stays 12.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Walks a picture: quoted text and other characters go out as they are (two quotes make
// one), runs of the picture's letters go to write_run(letter, run length).
template <typename WriteRun>
Text expand_picture(const Text& picture, const char* letters, WriteRun write_run) {
    Text out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // Steps over the opening quote. Inside the quotes a doubled quote stands for one, so
            // 'o''clock' gives o'clock.
            std::size_t end = ++i;
            while (end < picture.size()) {
                if (picture[end] != '\'') {
                    out += picture[end++];
                } else if (end + 1 < picture.size() && picture[end + 1] == '\'') {
                    out += '\'';
                    end += 2;
                } else {
                    break;
                }
            }
            // Steps over the closing quote. If it is missing, i ends up past the picture's end and
            // the loop stops.
            i = end + 1;
        } else if (gbk_char_length(picture, i) == 2) {
            // A two-byte character is copied whole before letters are looked for, because its
            // second byte can have the value of an ASCII letter such as d or M.
            out.append(picture, i, 2);
            i += 2;
        } else if (std::strchr(letters, c) && c != '\0') {
            // A NUL in the picture doesn't get here: strchr would find it as the terminator of
            // letters, hence the extra test in the condition.
            std::size_t run = 1;
            while (i + run < picture.size() && picture[i + run] == c) ++run;
            out += write_run(c, run);
            i += run;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

Text format_date(const SystemTime& time, const Text& picture, const TimeLocale& locale) {
    const int year = static_cast<int>(time.date.year());
    const unsigned month = static_cast<unsigned>(time.date.month());
    const unsigned day = static_cast<unsigned>(time.date.day());
    return expand_picture(picture, "dMy", [&](char letter, std::size_t run) -> Text {
        if (letter == 'y') {
            if (run >= 3) return number(year, 4);
            // The year 2005 gives 5 for y and 05 for yy; three or more letters give all four
            // digits.
            return number(year % 100, run);
        }
        if (letter == 'M') {
            if (run <= 2) return number(month, run);
            // Three letters take the short name, four or more the full one; the day letters below
            // work the same way.
            return locale.month_name(month, run == 3);
        }
        if (run <= 2) return number(day, run);
        return locale.day_name(time.weekday, run == 3);
    });
}

// The first character of a GBK text.
Text first_character(const Text& text) {
    if (text.empty()) return text;
    return text.substr(0, gbk_char_length(text, 0));
}

Text format_time(const SystemTime& time, const Text& picture, bool force24,
                 const TimeLocale& locale) {
    return expand_picture(picture, "hHmst", [&](char letter, std::size_t run) -> Text {
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (letter) {
            case 'h':
                // On the 12-hour clock both 0 and 12 show as 12, and 16 shows as 4. With force24,
                // h behaves like H.
                if (!force24) return number(time.hour % 12 == 0 ? 12 : time.hour % 12, width);
                return number(time.hour, width);
            case 'H':
                return number(time.hour, width);
            case 'm':
                return number(time.minute, width);
            case 's':
                return number(time.second, width);
            default: {
                // Only t is left of the letters passed to expand_picture: one t gives the marker's
                // first character, more give all of it.
                const Text marker = locale.marker(time.hour >= 12);
                return run >= 2 ? marker : first_character(marker);
            }
        }
    });
}

// Milliseconds since 1970-01-01 00:00 UTC in the machine's zone, as 2017-3-13 16:27:09.
Text local_time_text(double milliseconds) {
    // NaN fails this comparison too, and the limit keeps the conversion to long long in range.
    if (!(std::fabs(milliseconds) <= MAX_SCRIPT_TIME)) return "";
    const auto whole = static_cast<long long>(std::trunc(milliseconds));
    // Division truncates toward zero, so a negative remainder needs one second less: -1 ms belongs
    // to second -1, while -2000 ms is exactly -2.
    const long long seconds = whole / 1000 - (whole % 1000 < 0 ? 1 : 0);
    const std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!local_time(stamp, local)) return "";
    return std::to_string(local.tm_year + 1900LL) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday) + " " + number(local.tm_hour, 2) + ":" +
           number(local.tm_min, 2) + ":" + number(local.tm_sec, 2);
}

}  // namespace

Text wx_time_to_text(const Text& stamp) {
    if (stamp.size() == 10) {
        // For 1489393629 the shifted seconds are 1489422429, which is 17238 days and 59229
        // seconds: OLE day 42807 at 16:27:09, written 2017-3-13 16:27:09 on a 24-hour locale.
        const double seconds = static_cast<double>(leading_number(stamp) + CHINA_OFFSET);
        const double time = OLE_UNIX_EPOCH + seconds / SECONDS_PER_DAY;
        // The date picture's trailing space separates the two parts. The 12-hour picture has no t,
        // so 16:27:09 is written as 04:27:09 without a marker.
        return format_date_time(time, "yyyy-M-dd ",
                                locale_uses_24_hour() != 0 ? "HH:mm:ss" : "hh:mm:ss", false);
    }
    double milliseconds = 0;
    // A blank stamp reads as 0 and so gives the start of 1970 in the machine's zone, not an empty
    // text.
    if (!script_number(stamp, milliseconds)) return "";
    return local_time_text(milliseconds);
}

int locale_uses_24_hour() {
    return time_locale().uses_24_hour() ? 1 : 0;
}

Text format_date_time(double time, const Text& date_picture, const Text& time_picture,
                      bool force24) {
    SystemTime system_time;
    if (!to_system_time(time, system_time)) return "";
    const TimeLocale& locale = time_locale();
    Text out;
    // Pictures shorter than three characters are skipped, so passing "" leaves out that half.
    if (date_picture.size() >= 3) out += format_date(system_time, date_picture, locale);
    if (time_picture.size() >= 3) out += format_time(system_time, time_picture, force24, locale);
    return out;
}

}  // namespace lanhe
