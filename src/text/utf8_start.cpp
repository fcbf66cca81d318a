/*
 * Measures how much of the UTF-8 sequence at the start of a text is well formed, taking the
 * announced length from the lead byte and then checking the following bytes until one does not
 * fit.
 */
#include "text/utf8_start.h"

namespace lanhe {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

Utf8Start utf8_start(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    Utf8Start start;
    // Only the second byte's range depends on the lead: ED A0 stops with length 3 and valid 1,
    // while E2 82 41 gives valid 2.
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        start.length = 2;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        start.length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        start.length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return start;
    }
    start.valid = 1;
    while (start.valid < start.length && start.valid < text.size()) {
        const auto next = static_cast<unsigned char>(text[start.valid]);
        const bool fits =
            start.valid == 1 ? in_range(next, second_low, second_high) : in_range(next, 0x80, 0xBF);
        if (!fits) break;
        ++start.valid;
    }
    return start;
}

}  // namespace lanhe
