#pragma once
// Server time stamps as the local date and time text the receipt list shows.
#include "text/types.h"

namespace lanhe {

// Ten digits: seconds, shown on the China standard time base (UTC+8) whatever the
// machine's zone, as "2017-3-13 16:27:09". Other texts: milliseconds, shown in the
// machine's zone with a 24-hour clock; "" when the text is not a number.
Text wx_time_to_text(const Text& stamp);

// 1 when the user's time locale (LC_TIME) writes a 24-hour clock, 0 for a 12-hour one.
int locale_uses_24_hour();

// time: an OLE automation date (days since 1899-12-30). The pictures are those of the
// Windows date and time formatting functions (d, dd, M, MM, yy, yyyy, h, hh, H, HH, m,
// mm, s, ss, t, tt, 'quoted text'); a picture shorter than 3 characters gives no text.
// "" when the time lies outside the years 100 to 9999.
Text format_date_time(double time, const Text& date_picture, const Text& time_picture,
                      bool force24 = false);

}  // namespace lanhe
