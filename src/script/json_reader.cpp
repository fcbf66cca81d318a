/*
 * Parses JSON text strictly with the library and, when that fails, parses a mended copy the same
 * way. read_json first turns away text that nests too deep, so neither pass meets it. mend walks
 * the text, handing strings to copy_string and testing number tokens with overflows, and copies
 * everything else unchanged. Both passes go through parse_strict, which sets the caller's value
 * only on success.
 */
#include "script/json_reader.h"

#include <cstddef>
#include <string_view>

#include "text/utf8_start.h"

namespace lanhe {
namespace {

constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";
constexpr std::string_view REPLACEMENT_ESCAPE = "\\ufffd";

// The library's callback for `keep`: it sees each key with the depth of its object.
Json::parser_callback_t kept_members(const MemberFilter& keep) {
    if (!keep) return nullptr;
    return
        [&keep, top = std::string()](int depth, Json::parse_event_t event, Json& parsed) mutable {
            // Only key events are filtered; other events pass. The key at depth 1 stays in top
            // while its contents are parsed: in {"a":[{"b":1}]} the filter is asked ("a", 1, "a")
            // and then ("a", 3, "b").
            if (event != Json::parse_event_t::key || !parsed.is_string()) return true;
            const std::string& key = parsed.get_ref<const std::string&>();
            if (depth == 1) top = key;
            return keep(top, depth, key);
        };
}

bool parse_strict(std::string_view text, Json& value, const MemberFilter& keep = {}) {
    try {
        Json parsed = Json::parse(text.begin(), text.end(), kept_members(keep), false);
        // With exceptions switched off, the library reports a syntax error as a discarded value,
        // so this test must come before value is overwritten.
        if (parsed.is_discarded()) return false;
        value = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Length of the well-formed UTF-8 sequence at text[pos], or 0.
std::size_t utf8_length(std::string_view text, std::size_t pos) {
    const Utf8Start start = utf8_start(text.substr(pos));
    return start.length != 0 && start.valid == start.length ? start.length : 0;
}

// The UTF-16 unit of a "\uXXXX" escape at text[pos], or -1.
long escaped_unit(std::string_view text, std::size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Copies the string that starts at text[pos] (its opening quote) and returns the position
// after it, mending lone surrogates, broken UTF-8 and raw control characters on the way.
std::size_t copy_string(std::string_view text, std::size_t pos, std::string& out) {
    out += text[pos++];
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            out += c;
            return pos + 1;
        }
        if (c == '\\') {
            const long unit = escaped_unit(text, pos);
            if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, pos + 6))) {
                out.append(text.substr(pos, 12));
                pos += 12;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                out += REPLACEMENT_ESCAPE;
                pos += 6;
            } else {
                out.append(text.substr(pos, 2));
                pos += 2;
            }
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[static_cast<unsigned char>(c) >> 4];
            out += HEX[c & 0xF];
            ++pos;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8_length(text, pos);
            if (length == 0) {
                // Only one byte is skipped, so a well-formed sequence right after the broken byte
                // is still recognised.
                out += REPLACEMENT_UTF8;
                ++pos;
            } else {
                out.append(text.substr(pos, length));
                pos += length;
            }
            continue;
        }
        out += c;
        ++pos;
    }
    // The string was never closed. No quote is added, so the second parse still fails. After a
    // trailing backslash pos may exceed the text's size, which ends mend's loop as well.
    return pos;
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A number token that is valid JSON but beyond a double's range: a valid mantissa and a
// positive exponent that the library refuses.
bool overflows(std::string_view token) {
    Json number;
    if (parse_strict(token, number)) return false;
    const std::size_t e = token.find_first_of("eE");
    if (e == std::string_view::npos) return false;
    std::string_view exponent = token.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '+') exponent.remove_prefix(1);
    // For 1e999 the token is refused, the exponent 999 is all digits and the mantissa 1 parses, so
    // it overflows. A malformed token such as 1e- or 01e5 gives false and stays as it was.
    if (exponent.empty() || exponent.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return parse_strict(token.substr(0, e), number);
}

// Whether arrays and objects nest deeper than MAX_JSON_DEPTH anywhere in the text (brackets
// inside strings aside).
bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (in_string) {
            if (c == '\\')
                ++pos;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The 513th open bracket is the first one refused. Surplus closing brackets don't
            // lower the count below zero; the parser rejects them later.
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string mend(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] == '"') {
            pos = copy_string(text, pos, out);
            continue;
        }
        if (text[pos] == '-' || (text[pos] >= '0' && text[pos] <= '9')) {
            std::size_t end = pos + 1;
            while (end < text.size() && is_number_char(text[end])) ++end;
            // The token includes its sign, so -1e999 becomes null and not -null.
            const std::string_view token = text.substr(pos, end - pos);
            if (overflows(token))
                out += "null";
            else
                out.append(token);
            pos = end;
            continue;
        }
        out += text[pos++];
    }
    return out;
}

}  // namespace

bool read_json(std::string_view text, Json& value, const MemberFilter& keep) {
    if (nests_too_deep(text)) return false;
    if (parse_strict(text, value, keep)) return true;
    const std::string mended = mend(text);
    // An unchanged text would fail again, so it isn't parsed twice. After a mend, keep is asked
    // about the keys from the start again, so a filter with state of its own sees some of them
    // twice.
    return mended != text && parse_strict(mended, value, keep);
}

}  // namespace lanhe
