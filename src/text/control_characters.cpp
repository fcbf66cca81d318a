#include "text/control_characters.h"

#include <cstdint>

namespace lanhe {
namespace {

// How many bytes at `at` make a character to take out; 0 for one to keep. UTF-8 marks every lead
// byte, so a sequence matched here is always a whole character.
std::size_t control_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return 1;
    if (byte == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<std::uint8_t>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;  // U+0080 to U+009F
    }
    return 0;
}

// The code point of the three-byte sequence at `at`, or 0 when there is none.
char32_t three_byte_character(std::string_view text, std::size_t at) {
    if (at + 2 >= text.size()) return 0;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const auto second = static_cast<std::uint8_t>(text[at + 1]);
    const auto third = static_cast<std::uint8_t>(text[at + 2]);
    if ((lead & 0xF0) != 0xE0 || (second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return 0;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(second & 0x3F) << 6) | (third & 0x3F);
}

bool hidden_in_a_line(char32_t c) {
    return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

}  // namespace

std::string mark_control_characters(std::string_view utf8) {
    std::string marked;
    marked.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (const std::size_t length = control_length(utf8, at)) {
            marked += CONTROL_MARK;
            at += length;
        } else {
            marked += utf8[at++];
        }
    }
    return marked;
}

std::string shown_line_text(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (const std::size_t length = control_length(utf8, at)) {
            at += length;
        } else if (hidden_in_a_line(three_byte_character(utf8, at))) {
            at += 3;
        } else {
            shown += utf8[at++];
        }
    }
    return shown;
}

}  // namespace lanhe
