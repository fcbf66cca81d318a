/*
 * Measures how many bytes the next character of a text takes, with one rule per encoding behind a
 * single switch, so that a converter can step over input it cannot convert.
 */
#include "text/code_page.h"

#include "text/reply_text.h"
#include "text/utf8_start.h"

namespace lanhe {
namespace {

std::size_t utf8_unit_length(std::string_view rest) {
    const Utf8Start start = utf8_start(rest);
    return start.length == 0 ? 1 : start.valid;
}

std::size_t utf16_unit_length(std::string_view rest) {
    // Too short for a pair. The 2 can exceed a lone last byte, so callers cap it at what is left.
    if (rest.size() < 4) return 2;
    const unsigned high = static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1])
                                                                    << 8;
    const unsigned low = static_cast<unsigned char>(rest[2]) | static_cast<unsigned char>(rest[3])
                                                                   << 8;
    // Bytes 3D D8 00 DE give 0xD83D and 0xDE00, a pair of 4 bytes.
    const bool pair = high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
    return pair ? 4 : 2;
}

}  // namespace

std::size_t code_unit_length(CodePage from, std::string_view rest) {
    switch (from) {
        case CodePage::gbk:
            return gbk_char_length(rest, 0);
        case CodePage::utf8:
            return utf8_unit_length(rest);
        case CodePage::utf16le:
            return utf16_unit_length(rest);
    }
    return 1;
}

}  // namespace lanhe
