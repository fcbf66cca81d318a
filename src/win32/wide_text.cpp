/*
 * Converts GBK text to the wide strings the window takes, going through UTF-16LE bytes that
 * wide_from_utf16le joins into units.
 */
#include "win32/wide_text.h"

#include "text/code_page.h"
#include "text/control_characters.h"

namespace lanhe {
namespace {

std::wstring wide_from_utf16le(const std::string& utf16) {
    std::wstring wide(utf16.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Unsigned, or a byte from 0x80 up would spread its sign into the other half. The bytes 2D
        // 4E give 0x4E2D.
        const auto low = static_cast<unsigned char>(utf16[2 * i]);
        const auto high = static_cast<unsigned char>(utf16[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(low | (high << 8));
    }
    return wide;
}

}  // namespace

std::wstring wide_text(const Text& text) {
    return wide_from_utf16le(convert_code_page(CodePage::utf16le, CodePage::gbk, text));
}

std::wstring shown_wide_line(const Text& text) {
    // shown_line_text is given UTF-8, hence the detour.
    const std::string utf8 = convert_code_page(CodePage::utf8, CodePage::gbk, text);
    return wide_from_utf16le(
        convert_code_page(CodePage::utf16le, CodePage::utf8, shown_line_text(utf8)));
}

}  // namespace lanhe
