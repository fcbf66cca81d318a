#include "text/gbk_text.h"

#include <algorithm>
#include <string_view>

#include "text/encoding.h"

namespace lanhe {
namespace {

// Texts end at their first zero byte, as the encoding routines have them.
std::string_view up_to_zero(const std::string& text) {
    return std::string_view(text).substr(0, text.find('\0'));
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string to_utf8(const Text& text) {
    const std::string_view view = up_to_zero(text);
    return is_ascii(view) ? std::string(view) : gbk_to_utf8(text);
}

Text to_gbk(const std::string& utf8) {
    const std::string_view view = up_to_zero(utf8);
    return is_ascii(view) ? Text(view) : utf8_to_gbk(utf8);
}

}  // namespace lanhe
