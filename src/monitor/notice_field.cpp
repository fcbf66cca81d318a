/*
 * Turns one raw slice of a notice into plain text by walking from one ampersand to the next.
 * notice_field copies the text between them and passes what stands before a nearby semicolon to
 * entity, which uses the NAMED table or, after "#", numbered. A number goes through UTF-8 to reach
 * GBK. Whatever yields no value costs only its ampersand, and the scan resumes right behind it.
 */
#include "monitor/notice_field.h"

#include <array>
#include <cstdint>
#include <optional>

#include "text/encoding.h"

namespace lanhe {
namespace {

constexpr std::size_t LONGEST_ENTITY = 10;  // "&#x10FFFF;"
constexpr std::uint32_t LAST_CODE_POINT = 0x10FFFF;

struct Named {
    std::string_view name;
    char character;
};
constexpr std::array<Named, 5> NAMED{
    {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}}};

std::string utf8_of(std::uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// "#N" or "#xH" as a character in GBK; nothing for a number that names none (NUL, a
// surrogate, past U+10FFFF) or is no number.
std::optional<Text> numbered(std::string_view name) {
    // A bare "#x" does not count as hex, so its "x" is then refused as a digit.
    const bool hex = name.size() > 2 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t code = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Checking after every digit keeps the next multiplication by 16 well inside 32 bits,
        // however many digits there are.
        if (code > LAST_CODE_POINT) return std::nullopt;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return utf8_to_gbk(utf8_of(code));
}

std::optional<Text> entity(std::string_view name) {
    if (name.starts_with('#')) return numbered(name);
    for (const Named& named : NAMED)
        if (named.name == name) return Text(1, named.character);
    return std::nullopt;
}

}  // namespace

Text notice_field(std::string_view raw) {
    raw = raw.substr(0, raw.find('\0'));
    Text text;
    while (!raw.empty()) {
        // In GBK no trail byte is as low as "&" or ";", so a byte search cannot hit half a
        // character.
        const std::size_t amp = raw.find('&');
        text += raw.substr(0, amp);
        if (amp == std::string_view::npos) break;
        raw.remove_prefix(amp);
        const std::size_t end = raw.substr(0, LONGEST_ENTITY).find(';');
        const auto decoded =
            end == std::string_view::npos ? std::nullopt : entity(raw.substr(1, end - 1));
        // Decoded output is never scanned again: "&amp;lt;" gives "&" and then the plain "lt;", so
        // "&lt;" comes out.
        text += decoded ? *decoded : Text("&");
        raw.remove_prefix(decoded ? end + 1 : 1);
    }
    return text;
}

}  // namespace lanhe
