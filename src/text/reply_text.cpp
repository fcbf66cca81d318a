/*
 * Searches, cuts, trims and rewrites GBK text in whole characters. A byte on its own does not tell
 * whether it is a lead or a trail byte, so the loops start at a known character boundary and
 * advance by what gbk_char_length returns. find_text does the searching for replace_text and
 * text_between, and with_quotes turns quote words into quotation marks before text_between looks
 * for its markers. Nothing is kept between calls.
 */
#include "text/reply_text.h"

namespace lanhe {
namespace {

// "#引号" in GBK: callers write it in markers where a double quotation mark is meant.
constexpr std::string_view QUOTE_WORD = "#\xD2\xFD\xBA\xC5";
constexpr std::string_view FULL_WIDTH_SPACE = "\xA1\xA1";

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `part` starts at the character boundary `at`; only single-byte characters of
// the text are compared without letter case.
bool matches_at(std::string_view text, std::size_t at, std::string_view part, bool ignore_case) {
    // `at` must not lie beyond the end of the text: the unsigned subtraction would wrap and the
    // length check would pass.
    if (text.size() - at < part.size()) return false;
    if (!ignore_case) return text.compare(at, part.size(), part) == 0;
    std::size_t i = 0;
    while (i < part.size()) {
        const std::size_t length = gbk_char_length(text, at + i);
        if (length == 2) {
            // A part that ends halfway through this double-byte character is no match; testing
            // that first also keeps part[i + 1] within bounds.
            if (i + 1 >= part.size() || text[at + i] != part[i] || text[at + i + 1] != part[i + 1])
                return false;
        } else if (lower_ascii(text[at + i]) != lower_ascii(part[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

// Whether `length` bytes from the character boundary `at` end on a boundary too.
bool ends_on_boundary(std::string_view text, std::size_t at, std::size_t length) {
    const std::size_t end = at + length;
    while (at < end) at += gbk_char_length(text, at);
    return at == end;
}

bool is_space_at(std::string_view text, std::size_t at, std::size_t length) {
    return (length == 1 && text[at] == ' ') ||
           (length == 2 && text.substr(at, 2) == FULL_WIDTH_SPACE);
}

Text header_part(const Text& line, bool name) {
    // A plain byte search is enough here, because ':' (0x3A) lies below 0x40 and so is never a
    // trail byte. Only the first colon splits: "Host: a:80" gives "Host" and "a:80".
    const std::size_t colon = line.find(':');
    if (colon == Text::npos) return {};
    const std::string_view view(line);
    return trim_spaces(name ? view.substr(0, colon) : view.substr(colon + 1));
}

}  // namespace

// `at` must be less than text.size(). The result is at least 1, even for a stray lead byte at the
// end, so loops that add it always move on.
std::size_t gbk_char_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x81 || lead == 0xFF || at + 1 >= text.size()) return 1;
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

std::size_t find_text(std::string_view text, std::string_view part, std::size_t from,
                      bool ignore_case) {
    if (part.empty()) return std::string_view::npos;
    std::size_t at = from;
    if (!ignore_case) {
        // Let the library find candidates; keep those that cover whole characters.
        while (at < text.size()) {
            // The library compares bytes, so a hit may start on a trail byte. Looking for A1 A1 in
            // B0 A1 A1 A1, it hits at 1; the walk from 0 steps to 2, past the hit, and the search
            // resumes there and finds the real match at 2.
            const std::size_t hit = text.find(part, at);
            if (hit == std::string_view::npos) return hit;
            while (at < hit) at += gbk_char_length(text, at);
            if (at == hit && ends_on_boundary(text, hit, part.size())) return hit;
            // The hit began on a boundary but ended inside a character; without this step the same
            // hit would be found forever.
            if (at == hit) at += gbk_char_length(text, at);
        }
        return std::string_view::npos;
    }
    for (; at < text.size(); at += gbk_char_length(text, at)) {
        if (matches_at(text, at, part, true)) return at;
    }
    return std::string_view::npos;
}

Text replace_text(std::string_view text, std::string_view part, std::string_view with,
                  bool ignore_case) {
    Text out;
    std::size_t done = 0;
    for (std::size_t hit = find_text(text, part, 0, ignore_case); hit != std::string_view::npos;
         hit = find_text(text, part, done, ignore_case)) {
        out.append(text.substr(done, hit - done)).append(with);
        // The search resumes after the match in the source text, so inserted text is never
        // searched again: "aa" replaced by "b" turns "aaa" into "ba".
        done = hit + part.size();
    }
    return out.append(text.substr(done));
}

Text trim_spaces(std::string_view text) {
    // text.size() stands for "no character but spaces seen yet". A text of spaces alone leaves
    // `first` there and `end` at 0, which gives an empty result.
    std::size_t first = text.size();
    std::size_t end = 0;
    // The walk goes forward even for the trailing spaces, since character boundaries cannot be
    // told reliably from the end.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = gbk_char_length(text, at);
        if (!is_space_at(text, at, length)) {
            if (first == text.size()) first = at;
            end = at + length;
        }
        at += length;
    }
    return first < end ? Text(text.substr(first, end - first)) : Text();
}

Text remove_spaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = gbk_char_length(text, at);
        if (!is_space_at(text, at, length)) out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

Text to_lower_text(std::string_view text) {
    Text out(text);
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t length = gbk_char_length(out, at);
        // A trail byte may fall within 'A' to 'Z'; lowering it would turn the character into
        // another one.
        if (length == 1) out[at] = lower_ascii(out[at]);
        at += length;
    }
    return out;
}

std::string_view trim_blanks(std::string_view text) {
    // Both blanks lie below 0x40, so single bytes can be tested from either end. The returned view
    // points into the caller's text and must not outlive it.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // matches_at only tests for a prefix, so equal sizes are needed to make it a test of the whole
    // text.
    return a.size() == b.size() && matches_at(a, 0, b, true);
}

Text with_quotes(std::string_view text) {
    return replace_text(text, QUOTE_WORD, "\"");
}

Text text_between(const Text& text, const Text& left, const Text& right, std::size_t start,
                  bool ignore_case) {
    const Text left_marker = with_quotes(left);
    const Text right_marker = with_quotes(right);
    const std::string_view view(text);
    // The start position counts from 1; the search begins at the character holding it.
    std::size_t from = 0;
    while (from + 1 < start && from < view.size()) from += gbk_char_length(view, from);
    const std::size_t left_at = find_text(view, left_marker, from, ignore_case);
    if (left_at == std::string_view::npos) return {};
    const std::size_t value_at = left_at + left_marker.size();
    // Searching from behind the left marker lets both markers be the same: "a|b|c" with "|" twice
    // gives "b".
    const std::size_t right_at = find_text(view, right_marker, value_at, ignore_case);
    if (right_at == std::string_view::npos) return {};
    return Text(view.substr(value_at, right_at - value_at));
}

Text header_value(const Text& line) {
    return header_part(line, false);
}

Text header_name(const Text& line) {
    return header_part(line, true);
}

}  // namespace lanhe
