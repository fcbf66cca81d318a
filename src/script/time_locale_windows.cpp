#include <windows.h>

#include <string>

#include "script/time_locale.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// One item of the user's locale as GBK text; "" when it cannot be read.
Text locale_text(LCTYPE item) {
    wchar_t buffer[128];
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, item, buffer, 128);
    if (length <= 0) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    return utf16_to_gbk(Bytes(bytes, bytes + 2 * static_cast<std::size_t>(length)));
}

}  // namespace

// Windows keeps the user's locale settings itself: nothing to hold.
struct TimeLocale::Handle {};

TimeLocale::TimeLocale() = default;

TimeLocale::~TimeLocale() = default;

Text TimeLocale::month_name(unsigned month, bool abbreviated) const {
    const LCTYPE first = abbreviated ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1;
    return locale_text(first + month - 1);
}

// Windows counts the days from Monday.
Text TimeLocale::day_name(unsigned weekday, bool abbreviated) const {
    const LCTYPE first = abbreviated ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1;
    return locale_text(first + (weekday + 6) % 7);
}

Text TimeLocale::marker(bool afternoon) const {
    return locale_text(afternoon ? LOCALE_S2359 : LOCALE_S1159);
}

bool TimeLocale::uses_24_hour() const {
    return locale_text(LOCALE_ITIME) != "0";
}

bool local_time(std::time_t stamp, std::tm& out) {
    _tzset();  // the zone may have changed since the last call
    return localtime_s(&out, &stamp) == 0;
}

}  // namespace lanhe
