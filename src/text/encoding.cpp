#include "text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "text/reply_text.h"
#include "text/utf8_start.h"

namespace lanhe {
namespace {

// GBK as Windows code page 936 has it: glibc's table maps 0x80 to the euro sign.
constexpr const char* GBK = "CP936";
constexpr const char* UTF8 = "UTF-8";
constexpr const char* UTF16 = "UTF-16LE";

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

// The bytes of one offending GBK character: a lead byte takes its trail byte along only
// when that really is a trail byte, so the character after a lone lead byte survives.
std::size_t gbk_unit_length(std::string_view rest) {
    return gbk_char_length(rest, 0);
}

// The bytes of one offending UTF-8 character: a whole well-formed sequence (a character
// the target lacks), or else the longest start of one, at least one byte, so that a broken
// sequence never swallows the characters after it.
std::size_t utf8_unit_length(std::string_view rest) {
    const Utf8Start start = utf8_start(rest);
    return start.length == 0 ? 1 : start.valid;
}

// One UTF-16 code unit, or a surrogate pair when both halves are there.
std::size_t utf16_unit_length(std::string_view rest) {
    if (rest.size() < 4) return 2;
    const unsigned high = static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1])
                                                                    << 8;
    const unsigned low = static_cast<unsigned char>(rest[2]) | static_cast<unsigned char>(rest[3])
                                                                   << 8;
    const bool pair = high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
    return pair ? 4 : 2;
}

using UnitLength = std::size_t (*)(std::string_view);

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

// Converts the whole input; every character that is invalid in the source or missing in
// the target becomes one "?" (given in the target's encoding) and the conversion goes on.
std::string convert(const char* to, const char* from, std::string_view input,
                    UnitLength unit_length, std::string_view question_mark) {
    std::string out;
    Converter converter(to, from);
    if (!converter.ok() || input.empty()) return out;
    out.reserve(input.size() * 2);
    char buffer[16384];
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char* next = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(converter.handle(), &in, &in_left, &next, &room);
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) break;
        // Nothing left to skip: a unit length of an empty rest would read past the input.
        if (in_left == 0) break;
        const std::size_t skip = std::min(in_left, unit_length({in, in_left}));
        out += question_mark;
        in += skip;
        in_left -= skip;
    }
    char* next = buffer;
    std::size_t room = sizeof buffer;
    iconv(converter.handle(), nullptr, nullptr, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    return out;
}

constexpr std::string_view QUESTION_MARK = "?";
constexpr std::string_view QUESTION_MARK_UTF16{"?\0", 2};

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
    return convert(GBK, UTF8, text, utf8_unit_length, QUESTION_MARK);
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
    return convert(UTF8, GBK, view, gbk_unit_length, QUESTION_MARK);
}

Text utf8_to_gbk(const Bytes& data) {
    return utf8_view_to_gbk(as_chars(data));
}

Text utf8_to_gbk(const std::string& data) {
    return utf8_view_to_gbk(data);
}

Bytes gbk_to_utf16(const Text& text, bool drop_terminator) {
    const std::string_view source = up_to_zero(text);
    if (source.empty()) return {};
    const std::string units = convert(UTF16, GBK, source, gbk_unit_length, QUESTION_MARK_UTF16);
    Bytes out(units.begin(), units.end());
    if (!drop_terminator) out.insert(out.end(), {0, 0});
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
    return convert(GBK, UTF16, units, utf16_unit_length, QUESTION_MARK);
}

Text gbk(std::string_view utf8) {
    return utf8_to_gbk(std::string(utf8));
}

}  // namespace lanhe
