/*
 * Maps instants to local dates and clock texts, and reads dates back from text. Each conversion
 * first adds the zone's offset to the instant and then cuts the shifted value at day boundaries,
 * so the zone object alone decides what local means.
 */
#include "ledger/business_day.h"

#include <cstdio>
#include <ctime>

namespace lanhe {
namespace {

using namespace std::chrono;

// The result is typed as system time but already shifted to local time; adding the offset again
// would count it twice.
sys_seconds local_seconds_of(system_clock::time_point when, const LocalZone& zone) {
    return floor<seconds>(when) + zone.offset_at(when);
}

bool all_digits(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int number_at(const std::string& text, std::size_t from, std::size_t count) {
    return std::stoi(text.substr(from, count));
}

}  // namespace

seconds SystemZone::offset_at(system_clock::time_point when) const {
    // The offset is looked up for the given instant, so daylight saving follows that date and not
    // today's. If the conversion fails, local time is taken as UTC.
    const std::time_t stamp = system_clock::to_time_t(when);
    std::tm local{};
    if (!localtime_r(&stamp, &local)) return seconds(0);
    return seconds(local.tm_gmtoff);
}

Day business_day(system_clock::time_point when, const LocalZone& zone, minutes day_starts) {
    // With a day start of 4 hours, 01:30 on the 22nd shifts back to 21:30 on the 21st and belongs
    // to the 21st.
    return Day{floor<days>(local_seconds_of(when, zone) - day_starts)};
}

Text local_clock_text(system_clock::time_point when, const LocalZone& zone) {
    const sys_seconds local = local_seconds_of(when, zone);
    // Floor rounds down even before 1970, so the remainder lies between zero and one day.
    const hh_mm_ss<seconds> clock{local - floor<days>(local)};
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

Text day_text(Day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

Outcome<Day, LedgerError> parse_day(const std::string& text) {
    using Result = Outcome<Day, LedgerError>;
    // The length is tested first so that the indexes are in range, and the digit tests ensure
    // number_at gets only what std::stoi can read.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !all_digits(text, 0, 4) ||
        !all_digits(text, 5, 2) || !all_digits(text, 8, 2))
        return Result::failure(LedgerError::not_a_day,
                               "\"" + text + "\" is not a date written YYYY-MM-DD");
    const Day day{year(number_at(text, 0, 4)), month(number_at(text, 5, 2)),
                  std::chrono::day(number_at(text, 8, 2))};
    // Well-formed but impossible dates, such as 2026-02-30, are caught here.
    if (!day.ok())
        return Result::failure(LedgerError::not_a_day,
                               "\"" + text + "\" is not a date of the calendar");
    return Result::success(day);
}

}  // namespace lanhe
