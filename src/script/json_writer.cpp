/*
 * Turns a JSON value into compact text with a stack of its own instead of recursion. write_json
 * looks at the top frame, takes the next child from it and passes the child to begin_value, which
 * writes a scalar at once or pushes a new frame. A frame removes itself when its container is
 * exhausted, and the loop ends with the last frame. Numbers go through a double and the digit
 * layout in number_text, while strings are decoded from UTF-8 to decide which characters need an
 * escape.
 */
#include "script/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lanhe {
namespace {

bool needs_unicode_escape(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
           c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF);
}

// Length and code point of the UTF-8 sequence at text[pos]; a broken sequence counts as
// one byte written as it is.
std::size_t decode_utf8(const std::string& text, std::size_t pos, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || pos + length > text.size()) {
        code = 0xFFFD;
        return 1;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // E4 BD A0 gives 4, then 0x13D, then 0x4F60.
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            code = 0xFFFD;
            return 1;
        }
        code = code << 6 | (next & 0x3F);
    }
    return length;
}

void append_unicode_escape(std::string& out, char32_t code) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    // Four hex digits are enough because the escaped ranges end at 0xFFFF; a larger code would
    // lose its upper bits here.
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(code >> shift) & 0xF];
}

void append_ascii(std::string& out, char c) {
    switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (needs_unicode_escape(static_cast<unsigned char>(c)))
                append_unicode_escape(out, static_cast<unsigned char>(c));
            else
                out += c;
    }
}

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            append_ascii(out, text[pos++]);
            continue;
        }
        char32_t code = 0;
        const std::size_t length = decode_utf8(text, pos, code);
        if (needs_unicode_escape(code))
            append_unicode_escape(out, code);
        else
            out.append(text, pos, length);
        pos += length;
    }
    out += '"';
}

void append_scalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Integers pass through a double too, as a script's numbers do: 9007199254740993 is
            // written as 9007199254740992.
            out += number_text(number_value(value));
            break;
        default:
            out += "null";
            break;
    }
}

// One open object or array on the way down the document.
struct Frame {
    // Points into the caller's document, which must not change while frames are open. The
    // container's type decides which of the two iterators is in use; the other stays empty.
    const Json* container;
    Json::object_t::const_iterator member;
    Json::array_t::const_iterator element;
    bool first = true;
};

// Writes a scalar at once; opens an object or array as a new frame.
void begin_value(std::string& out, std::vector<Frame>& frames, const Json& value) {
    if (value.is_object()) {
        out += '{';
        frames.push_back({&value, value.get_ref<const Json::object_t&>().begin(), {}});
    } else if (value.is_array()) {
        out += '[';
        frames.push_back({&value, {}, value.get_ref<const Json::array_t&>().begin()});
    } else {
        append_scalar(out, value);
    }
}

// Writes the next member of the top object, or closes it; returns the member's value to
// write next, or null.
const Json* next_member(std::string& out, std::vector<Frame>& frames) {
    // The reference is valid only until frames grows or shrinks, so nothing may touch frame after
    // pop_back or across a begin_value call.
    Frame& frame = frames.back();
    const auto& members = frame.container->get_ref<const Json::object_t&>();
    while (frame.member != members.end() && frame.member->second.is_discarded()) ++frame.member;
    if (frame.member == members.end()) {
        out += '}';
        frames.pop_back();
        return nullptr;
    }
    // The comma depends on what has been written, not on the position, so skipped undefined
    // members leave no stray comma.
    if (!frame.first) out += ',';
    frame.first = false;
    append_string(out, frame.member->first);
    out += ':';
    // The iterator moves on before the child is written, so when the child's own frame has closed,
    // this frame resumes at the following member.
    return &(frame.member++)->second;
}

const Json* next_element(std::string& out, std::vector<Frame>& frames) {
    Frame& frame = frames.back();
    const auto& elements = frame.container->get_ref<const Json::array_t&>();
    if (frame.element == elements.end()) {
        out += ']';
        frames.pop_back();
        return nullptr;
    }
    if (!frame.first) out += ',';
    frame.first = false;
    const Json* element = &*frame.element++;
    // An undefined element keeps its place as null. The null pointer then means only that there is
    // nothing to open; the frame stays, and write_json asks it again.
    if (!element->is_discarded()) return element;
    out += "null";
    return nullptr;
}

}  // namespace

std::string write_json(const Json& value) {
    std::string out;
    // Only an undefined root gives an empty text; undefined values further down are handled by the
    // frames.
    if (value.is_discarded()) return out;
    std::vector<Frame> frames;
    begin_value(out, frames, value);
    while (!frames.empty()) {
        const Json* next = frames.back().container->is_object() ? next_member(out, frames)
                                                                : next_element(out, frames);
        if (next) begin_value(out, frames, *next);
    }
    return out;
}

std::string number_text(double number) {
    if (!std::isfinite(number)) return "null";
    // Negative zero compares equal to zero, so it also gives "0", without a sign.
    if (number == 0) return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                      std::chars_format::scientific);
    // buffer holds d[.ddd]e±xx: the shortest digits and the decimal exponent.
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);
    const int k = static_cast<int>(digits.size());
    // The value is 0.digits times 10 to the n, with k digits. 123.45 arrives as 1.2345e+02, so
    // digits is 12345, k is 5 and n is 3.
    const int n = std::atoi(scientific.c_str() + e + 1) + 1;
    std::string out = number < 0 ? "-" : "";
    const auto n_digits = static_cast<std::size_t>(std::max(n, 0));
    if (k <= n && n <= 21) {
        // Whole numbers are filled up with zeros: 1500 has digits 15 and n = 4, so two zeros
        // follow.
        out.append(digits).append(n_digits - digits.size(), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12345 with n = 3 gives 123.45.
        out.append(digits, 0, n_digits).append(1, '.').append(digits, n_digits);
    } else if (-6 < n && n <= 0) {
        // Small fractions get -n zeros after the point: 0.00015 has digits 15 and n = -3.
        out.append("0.").append(static_cast<std::size_t>(-n), '0').append(digits);
    } else {
        // Exponent form begins at n = 22 (1e+21) and at n = -6 (1.5e-7). The exponent shown is n -
        // 1, without padding.
        out.append(digits, 0, 1);
        if (k > 1) out.append(1, '.').append(digits, 1);
        out.append(n - 1 > 0 ? "e+" : "e-").append(std::to_string(std::abs(n - 1)));
    }
    return out;
}

std::string number_text_13g(double number) {
    char buffer[64];
    // Unlike number_text, this has no special cases: values that are not finite come out as inf or
    // nan, and negative zero as -0. One third gives 0.3333333333333.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

double number_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return static_cast<double>(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return value.get<double>();
        default:
            // Anything that isn't a number counts as 0, so a caller who must tell the two apart
            // has to check the type first.
            return 0;
    }
}

}  // namespace lanhe
