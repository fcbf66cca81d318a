/*
 * Trims blanks, takes off one sign and accepts the rest only if from_chars consumes it all.
 */
#include "script/script_number.h"

#include <charconv>

namespace lanhe {

bool script_number(const Text& text, double& value) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == Text::npos) {
        value = 0;
        return true;
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    bool negative = false;
    if (*begin == '-' || *begin == '+') negative = *begin++ == '-';
    // Rejects a second sign, as in "--5", and the words inf and nan, which from_chars would take.
    // On "12abc" value is already 12 when false is returned.
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.')) return false;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end) return false;
    if (negative) value = -value;
    return true;
}

}  // namespace lanhe
