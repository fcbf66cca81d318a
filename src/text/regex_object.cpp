#include "text/regex_object.h"

#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {

// Steps one search may take before it gives up: a pattern that backtracks without end
// fails instead of holding the calling thread.
constexpr std::uint32_t MATCH_LIMIT = 1000000;
constexpr std::uint32_t DEPTH_LIMIT = 100000;

struct RegexEngine {
    Text pattern;
    bool ignore_case = true;
    bool global = true;
    std::shared_ptr<pcre2_code> code;  // none for an invalid pattern
};

struct RegexMatches {
    std::string subject;                           // UTF-8
    std::size_t groups = 0;                        // capture groups of the pattern
    std::vector<std::vector<PCRE2_SIZE>> offsets;  // per match: start, end of 0..groups
};

namespace {

// ECMAScript-like syntax: \uXXXX escapes, unset groups match empty, [] and [^] allowed,
// "$" only at the very end, "\w" and "\d" ASCII as in scripts.
std::shared_ptr<pcre2_code> compile(const std::string& pattern, bool ignore_case, bool multiline) {
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                            PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) return nullptr;
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &error_offset, context);
    pcre2_compile_context_free(context);
    if (!code) return nullptr;
    return std::shared_ptr<pcre2_code>(code, pcre2_code_free);
}

std::size_t utf8_char_length(const std::string& text, std::size_t pos) {
    std::size_t length = 1;
    while (pos + length < text.size() &&
           (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// Every match from the start (or the first only); false when a search fails.
bool find_matches(const pcre2_code* code, bool global, RegexMatches& found) {
    using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
    using MatchContext = std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)>;
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
    MatchContext context(pcre2_match_context_create(nullptr), pcre2_match_context_free);
    if (!data || !context) return false;
    pcre2_set_match_limit(context.get(), MATCH_LIMIT);
    pcre2_set_depth_limit(context.get(), DEPTH_LIMIT);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    found.groups = groups;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(found.subject.data());
    const std::size_t length = found.subject.size();
    for (std::size_t start = 0; start <= length;) {
        const int result = pcre2_match(code, subject, length, start, 0, data.get(), context.get());
        if (result == PCRE2_ERROR_NOMATCH) break;
        if (result < 0) return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        found.offsets.emplace_back(ovector, ovector + 2 * (groups + 1));
        if (!global) break;
        // After an empty match the next search starts one character further on.
        start = ovector[1] > ovector[0] ? ovector[1]
                : ovector[1] < length   ? ovector[1] + utf8_char_length(found.subject, ovector[1])
                                        : length + 1;
    }
    return true;
}

// The byte offset of value in subject at or after the character boundary from, or -2.
// Whole GBK characters only: a piece never matches the trail byte of one.
int search(const Text& subject, const Text& value, std::size_t from, bool ignore_case) {
    if (from > subject.size()) return -2;
    if (value.empty()) return static_cast<int>(from);
    const std::size_t at = find_text(subject, value, from, ignore_case);
    return at == Text::npos ? -2 : static_cast<int>(at);
}

// One piece (the match, or a group) of a match, with where it starts in the GBK subject.
Text piece(const RegexMatches& found, const std::vector<PCRE2_SIZE>& offsets, std::size_t group,
           const Text& subject, bool ignore_case, int* position, bool want_position) {
    const PCRE2_SIZE start = offsets[2 * group];
    const bool is_set = start != PCRE2_UNSET;
    const Text value =
        is_set ? utf8_to_gbk(found.subject.substr(start, offsets[2 * group + 1] - start)) : Text();
    if (want_position && position) {
        // The search starts where the piece lies in the GBK text: the length of the GBK
        // text before it (an unset group is looked for where its match starts).
        const PCRE2_SIZE from = is_set ? start : offsets[0];
        *position =
            search(subject, value, utf8_to_gbk(found.subject.substr(0, from)).size(), ignore_case);
    }
    return value;
}

void append_replacement(std::string& out, const std::string& replacement, const RegexMatches& found,
                        const std::vector<PCRE2_SIZE>& offsets) {
    const auto group_text = [&](std::size_t group) {
        const PCRE2_SIZE start = offsets[2 * group];
        if (start != PCRE2_UNSET) out.append(found.subject, start, offsets[2 * group + 1] - start);
    };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
        if (c != '$') {
            out += c;
        } else if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            group_text(0);
            ++i;
        } else if (next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '0') <= found.groups) {
            group_text(static_cast<std::size_t>(next - '0'));
            ++i;
        } else {
            out += c;
        }
    }
}

}  // namespace

void RegexObject::destroy() {
    engine.reset();
    matches.reset();
    subject.clear();
}

RegexObject RegexObject::copy() const {
    RegexObject other;
    other.engine = engine;
    other.matches = matches;
    other.subject = subject;
    return other;
}

bool RegexObject::execute(const Text& pattern, const Text& subject_text, bool case_sensitive,
                          bool multiline, bool global, bool quote_placeholder) {
    engine.reset();
    matches.reset();
    auto created = std::make_shared<RegexEngine>();
    created->ignore_case = !case_sensitive;
    created->global = global;
    created->pattern = quote_placeholder ? with_quotes(pattern) : pattern;
    created->code = compile(gbk_to_utf8(created->pattern), created->ignore_case, multiline);
    engine = created;
    subject = subject_text;
    if (!created->code) return false;
    auto found = std::make_shared<RegexMatches>();
    found->subject = gbk_to_utf8(subject);
    if (!find_matches(created->code.get(), global, *found)) return false;
    matches = std::move(found);
    return true;
}

Text RegexObject::get_pattern() const {
    return engine ? engine->pattern : Text();
}

Text RegexObject::replace(const Text& replacement) const {
    if (!engine || !matches) return "";
    const std::string with = gbk_to_utf8(replacement);
    std::string out;
    std::size_t done = 0;
    for (const auto& offsets : matches->offsets) {
        out.append(matches->subject, done, offsets[0] - done);
        append_replacement(out, with, *matches, offsets);
        done = offsets[1];
    }
    out.append(matches->subject, done);
    return utf8_to_gbk(out);
}

int RegexObject::match_count() const {
    return matches ? static_cast<int>(matches->offsets.size()) : 0;
}

Text RegexObject::get_match(int index, int* position, bool want_position) const {
    return read_piece(index, 0, position, want_position);
}

Text RegexObject::get_submatch(int match_index, int group_index, int* position,
                               bool want_position) const {
    if (group_index < 1) return read_piece(0, 0, position, want_position);
    return read_piece(match_index, group_index, position, want_position);
}

Text RegexObject::read_piece(int match_index, int group, int* position, bool want_position) const {
    if (want_position && position) *position = -2;
    if (!matches || match_index < 1 || match_index > match_count() ||
        static_cast<std::size_t>(group) > matches->groups)
        return "";
    const auto& offsets = matches->offsets[static_cast<std::size_t>(match_index - 1)];
    return piece(*matches, offsets, static_cast<std::size_t>(group), subject, engine->ignore_case,
                 position, want_position);
}

int RegexObject::submatch_count() const {
    return matches && !matches->offsets.empty() ? static_cast<int>(matches->groups) : 0;
}

}  // namespace lanhe
