#pragma once
// The user's time locale and the machine's zone, as the date and time texts need them: the C
// library's locale and zone on Linux, the user's locale settings and zone on Windows.
#include <ctime>
#include <memory>

#include "text/types.h"

namespace lanhe {

class TimeLocale {
public:
    TimeLocale();  // the user's locale, or the neutral one when it cannot be read
    ~TimeLocale();
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // The names as GBK texts; month counts from 1, weekday from 0 for Sunday.
    Text month_name(unsigned month, bool abbreviated) const;
    Text day_name(unsigned weekday, bool abbreviated) const;
    Text marker(bool afternoon) const;  // the whole AM or PM marker
    bool uses_24_hour() const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The machine's local time of a Unix time; false when it has none.
bool local_time(std::time_t stamp, std::tm& out);

}  // namespace lanhe
