#include "text/base64.h"

#include <algorithm>
#include <string_view>

#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Bytes strip_trailing_zeros(const Bytes& data) {
    std::size_t length = data.size();
    while (length > 0 && data[length - 1] == 0) --length;
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
}

Text base64_encode(const Bytes& data) {
    Text out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= data.size(); at += 3) {
        const unsigned group = data[at] << 16 | data[at + 1] << 8 | data[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += ALPHABET[group >> shift & 0x3F];
    }
    const std::size_t rest = data.size() - at;
    if (rest == 0) return out;
    const unsigned group = data[at] << 16 | (rest == 2 ? data[at + 1] << 8 : 0);
    out += ALPHABET[group >> 18 & 0x3F];
    out += ALPHABET[group >> 12 & 0x3F];
    out += rest == 2 ? ALPHABET[group >> 6 & 0x3F] : '=';
    out += '=';
    return out;
}

// Decodes group by group as the avatar text has always been read: a character outside
// the alphabet (the "=" padding) ends its group's lookups and keeps its raw code in its
// slot, later slots keep the previous group's values, and only the stop in the last group
// shortens the result. Missing characters at the end count as "A".
Bytes base64_decode(const Text& text, bool strip_zeros) {
    const Text clean = replace_text(remove_spaces(text.substr(0, text.find('\0'))), "\r\n", "");
    const std::size_t groups = clean.size() / 4 + (clean.size() % 4 != 0 ? 1 : 0);
    Bytes out;
    out.reserve(groups * 3);
    std::uint8_t q[4] = {0, 0, 0, 0};
    int stop = 5;
    for (std::size_t g = 0; g < groups; ++g) {
        stop = 5;
        for (int j = 0; j < 4; ++j) {
            const std::size_t at = g * 4 + static_cast<std::size_t>(j);
            if (at >= clean.size()) {
                q[j] = 0;
                continue;
            }
            const std::size_t place = ALPHABET.find(clean[at]);
            q[j] = static_cast<std::uint8_t>(place == std::string_view::npos ? clean[at] : place);
            if (place == std::string_view::npos) {
                stop = j + 1;
                break;
            }
        }
        out.push_back(static_cast<std::uint8_t>(q[0] << 2 | q[1] >> 4));
        out.push_back(static_cast<std::uint8_t>(q[1] << 4 | q[2] >> 2));
        out.push_back(static_cast<std::uint8_t>(q[2] << 6 | q[3]));
    }
    // A stop at the first character of a lone last group would remove more than there is.
    if (stop < 5) out.resize(out.size() - std::min(out.size(), static_cast<std::size_t>(5 - stop)));
    return strip_zeros ? strip_trailing_zeros(out) : out;
}

}  // namespace lanhe
