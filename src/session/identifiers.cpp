/*
 * Makes the time stamps and random digits that go into request addresses and device ids, and
 * counts matches in a text. make_time_stamp splits the clock's milliseconds and leaves the layout
 * to format_time_stamp, which depends on its arguments alone.
 */
#include "session/identifiers.h"

#include <chrono>
#include <string>

#include "platform/random.h"
#include "text/reply_text.h"

namespace lanhe {

Text format_time_stamp(std::int64_t unix_seconds, int milliseconds, bool ten_digits) {
    Text millis = std::to_string(milliseconds);
    // 7 ms must become "007", or the digits after the seconds would lose their place value.
    if (millis.size() < 3) millis.insert(0, 3 - millis.size(), '0');
    Text stamp = std::to_string(unix_seconds) + millis;
    const std::size_t length = ten_digits ? 10 : 13;
    if (ten_digits && stamp.size() > length) stamp.resize(length);
    // Zeros go on the right: 5 s and 7 ms give "5007000000000".
    if (stamp.size() < length) stamp.append(length - stamp.size(), '0');
    return stamp;
}

Text make_time_stamp(bool ten_digits) {
    // The services expect the Unix time, whatever the machine's time zone.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return format_time_stamp(millis / 1000, static_cast<int>(millis % 1000), ten_digits);
}

Text random_digits(int count, int kind) {
    static constexpr char ODD[] = "13579";
    static constexpr char EVEN[] = "02468";
    Text digits;
    for (int i = 0; i < count; ++i) {
        if (kind == 0) {
            digits += static_cast<char>('0' + random_in_range(0, 9));
        } else {
            // The draw 1 to 5 becomes index 0 to 4, which leaves out the terminating zero.
            digits += (kind == 1 ? ODD : EVEN)[random_in_range(1, 5) - 1];
        }
    }
    return digits;
}

int count_occurrences(const Text& text, const Text& part, bool case_sensitive) {
    if (text.empty() || part.empty()) return 0;
    int count = 0;
    // The search resumes behind each match, so "aa" occurs once in "aaa".
    for (std::size_t at = find_text(text, part, 0, !case_sensitive); at != Text::npos;
         at = find_text(text, part, at + part.size(), !case_sensitive)) {
        ++count;
    }
    return count;
}

}  // namespace lanhe
