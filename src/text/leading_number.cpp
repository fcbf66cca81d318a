/*
 * Reads digits from the left up to the first other character, holding at the limit instead of
 * overflowing.
 */
#include "text/leading_number.h"

#include <limits>

namespace lanhe {

long long leading_number(const Text& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        at = 1;
    }
    constexpr long long most = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tested before multiplying, since signed overflow is undefined; once at most, further
        // digits keep it there.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace lanhe
