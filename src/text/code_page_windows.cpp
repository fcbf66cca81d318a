#include <windows.h>

#include <algorithm>

#include "text/code_page.h"

namespace lanhe {
namespace {

// Pieces that small convert in one call each; a piece with a broken character is converted
// again character by character.
constexpr std::size_t PIECE = 4096;

// The user-defined areas of code page 936 (and its 0xFF) read as private-use characters on
// Windows; glibc, the published table and the program hold no character there, so on both
// platforms they are "?" and no private-use character is written as GBK.
bool is_private_use(wchar_t unit) {
    return unit >= 0xE000 && unit <= 0xF8FF;
}

bool has_private_use(std::wstring_view units) {
    for (const wchar_t unit : units)
        if (is_private_use(unit)) return true;
    return false;
}

UINT windows_code_page(CodePage page) {
    return page == CodePage::gbk ? 936 : CP_UTF8;
}

// One piece of GBK or UTF-8 as UTF-16, or false when a character of it is broken or lacks
// a counterpart.
bool widen_piece(CodePage from, std::string_view piece, std::wstring& out) {
    const int length = static_cast<int>(piece.size());
    const UINT page = windows_code_page(from);
    const int units =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, piece.data(), length, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, piece.data(), length, wide.data(), units) !=
        units)
        return false;
    if (from == CodePage::gbk && has_private_use(wide)) return false;
    out += wide;
    return true;
}

// One piece of UTF-16 as GBK or UTF-8, or false when a character of it has no counterpart.
bool narrow_piece(CodePage to, std::wstring_view piece, std::string& out) {
    if (to == CodePage::gbk && has_private_use(piece)) return false;
    const int length = static_cast<int>(piece.size());
    const UINT page = windows_code_page(to);
    // UTF-8 takes no default character; GBK takes no best fit ("?" rather than a look-alike).
    const DWORD flags = to == CodePage::gbk ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    BOOL used_default = FALSE;
    BOOL* defaulted = to == CodePage::gbk ? &used_default : nullptr;
    const int bytes =
        WideCharToMultiByte(page, flags, piece.data(), length, nullptr, 0, nullptr, defaulted);
    if (bytes <= 0 || used_default) return false;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(page, flags, piece.data(), length, narrow.data(), bytes, nullptr,
                            defaulted) != bytes ||
        used_default)
        return false;
    out += narrow;
    return true;
}

std::wstring_view as_units(std::string_view utf16) {
    return {reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size() / 2};
}

// Converts `input` piece by piece with `convert`, each piece ending on a character boundary
// of `from`; in a piece that fails, every character that fails alone becomes `question_mark`.
template <typename Out, typename Convert>
void convert_pieces(CodePage from, std::string_view input, Out& out, Out question_mark,
                    Convert convert) {
    const std::size_t unit_bytes = from == CodePage::utf16le ? 2 : 1;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = start;
        while (end < input.size() && end - start < PIECE)
            end += code_unit_length(from, input.substr(end));
        end = std::min(end, input.size());
        if (!convert(input.substr(start, end - start), out)) {
            for (std::size_t at = start; at < end;) {
                const std::size_t length =
                    std::min(end - at, code_unit_length(from, input.substr(at)));
                if (length < unit_bytes || !convert(input.substr(at, length), out))
                    out += question_mark;
                at += length;
            }
        }
        start = end;
    }
}

std::wstring widen(CodePage from, std::string_view input) {
    std::wstring out;
    convert_pieces(from, input, out, std::wstring(L"?"), [from](std::string_view piece, auto& to) {
        return widen_piece(from, piece, to);
    });
    return out;
}

std::string narrow(CodePage to, std::wstring_view units) {
    std::string out;
    const std::string_view bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    convert_pieces(CodePage::utf16le, bytes, out, std::string("?"),
                   [to](std::string_view piece, auto& into) {
                       return narrow_piece(to, as_units(piece), into);
                   });
    return out;
}

}  // namespace

std::string convert_code_page(CodePage to, CodePage from, std::string_view input) {
    if (input.empty()) return {};
    std::wstring wide;
    if (from == CodePage::utf16le)
        wide.assign(as_units(input));
    else
        wide = widen(from, input);
    if (to != CodePage::utf16le) return narrow(to, wide);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

}  // namespace lanhe
