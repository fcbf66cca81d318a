#pragma once
// Time stamps, random digits and counting, as the web-chat requests use them.
#include <cstdint>

#include "text/types.h"

namespace lanhe {

// The Unix time in milliseconds: the seconds followed by three millisecond digits, padded
// with "0" to 13 characters; `ten_digits` keeps the first ten characters instead.
Text make_time_stamp(bool ten_digits = false);

// The same for a given moment (seconds since 1970-01-01 00:00:00 UTC and 0-999 ms).
Text format_time_stamp(std::int64_t unix_seconds, int milliseconds, bool ten_digits = false);

// `count` random decimal digits: kind 0 any digit, kind 1 odd digits, other kinds even.
Text random_digits(int count, int kind = 0);

// How often `part` occurs in `text`, matches not overlapping; letter case is ignored
// unless `case_sensitive`. An empty text or part gives 0.
int count_occurrences(const Text& text, const Text& part, bool case_sensitive = false);

}  // namespace lanhe
