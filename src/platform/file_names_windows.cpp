/*
 * Converts names through little-endian UTF-16 bytes in both directions, since the code page
 * converter works on byte strings while Windows paths hold 16-bit units.
 */
#include "platform/file_names.h"

#include "text/code_page.h"

namespace lanhe {

std::filesystem::path file_path(const std::string& name) {
    const std::string utf16 = convert_code_page(CodePage::utf16le, CodePage::utf8, name);
    std::wstring wide(utf16.size() / 2, L'\0');
    // The low byte comes first, so 2D 4E becomes 0x4E2D; the unsigned casts stop bytes from 0x80
    // up from sign-extending.
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                       static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
    return wide;
}

std::string path_name(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    std::string utf16;
    utf16.reserve(wide.size() * 2);
    for (const wchar_t unit : wide) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>((unit >> 8) & 0xFF);
    }
    return convert_code_page(CodePage::utf8, CodePage::utf16le, utf16);
}

}  // namespace lanhe
