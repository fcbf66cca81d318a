#pragma once
// The platform's conversions between GBK (code page 936), UTF-8 and UTF-16LE: iconv on Linux,
// MultiByteToWideChar and WideCharToMultiByte on Windows. Both follow one rule for broken
// input, so that a text reads the same on either.
#include <cstddef>
#include <string>
#include <string_view>

namespace lanhe {

enum class CodePage { gbk, utf8, utf16le };

// The bytes of the character at the start of `rest` (not empty) as a conversion from `from`
// takes it: a whole character, or of a broken one the part that becomes one "?". A GBK lead
// byte takes its trail byte along only when that really is a trail byte, a broken UTF-8
// sequence never swallows the characters after it, and UTF-16 keeps surrogate pairs whole.
std::size_t code_unit_length(CodePage from, std::string_view rest);

// Converts the whole input; every character that is broken in the source or missing in the
// target becomes one "?" (written in the target's encoding) and the conversion goes on.
std::string convert_code_page(CodePage to, CodePage from, std::string_view input);

}  // namespace lanhe
