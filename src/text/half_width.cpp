/*
 * Walks a GBK text one character at a time, as gbk_char_length measures it, and builds a copy with
 * the full-width forms narrowed.
 */
#include "text/half_width.h"

#include "text/reply_text.h"

namespace lanhe {

Text to_half_width(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = gbk_char_length(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        const auto trail = length == 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // The trail byte is the ASCII code plus 0x80: A3 B5 gives 0x35, the digit 5.
            out += static_cast<char>(trail - 0x80);
        } else if (lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace lanhe
