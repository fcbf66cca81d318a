#include "text/encoding.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "text/code_page.h"

namespace lanhe {
namespace {

// A Text is zero-terminated: whatever follows a zero byte is not part of it.
std::string_view up_to_zero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string_view as_chars(const Bytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// ASCII is the same in GBK and UTF-8, and most texts the program converts (names, numbers,
// identifiers, JSON) are nothing else: they need no converter.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A zero byte in UTF-8 is always the character zero, so the text ends there.
Text utf8_view_to_gbk(std::string_view data) {
    const std::string_view text = up_to_zero(data);
    if (is_ascii(text)) return Text(text);
    return convert_code_page(CodePage::gbk, CodePage::utf8, text);
}

}  // namespace

Text url_encode(const Text& text, bool keep_unreserved, bool as_utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const Text source = as_utf8 ? gbk_to_utf8(text) : Text(up_to_zero(text));
    Text out;
    out.reserve(source.size() * 3);
    for (const char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (in_range(byte, 0x2D, 0x39) && byte != 0x2F) ||
                                in_range(byte, 0x41, 0x5A) || in_range(byte, 0x61, 0x7A);
        if (keep_unreserved && unreserved) {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

Text gbk_to_utf8(const Text& text) {
    const std::string_view view = up_to_zero(text);
    if (is_ascii(view)) return Text(view);
    return convert_code_page(CodePage::utf8, CodePage::gbk, view);
}

Text utf8_to_gbk(const Bytes& data) {
    return utf8_view_to_gbk(as_chars(data));
}

Text utf8_to_gbk(const std::string& data) {
    return utf8_view_to_gbk(data);
}

Bytes gbk_to_utf16(const Text& text) {
    const std::string_view source = up_to_zero(text);
    if (source.empty()) return {};
    const std::string units = convert_code_page(CodePage::utf16le, CodePage::gbk, source);
    Bytes out(units.begin(), units.end());
    out.insert(out.end(), {0, 0});
    return out;
}

Text utf16_to_gbk(const Bytes& data) {
    std::string_view units = as_chars(data);
    units = units.substr(0, units.size() / 2 * 2);
    for (std::size_t i = 0; i < units.size(); i += 2) {
        if (units[i] == '\0' && units[i + 1] == '\0') {
            units = units.substr(0, i);
            break;
        }
    }
    return convert_code_page(CodePage::gbk, CodePage::utf16le, units);
}

Text gbk(std::string_view utf8) {
    return utf8_to_gbk(std::string(utf8));
}

}  // namespace lanhe
