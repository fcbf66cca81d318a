/*
 * Runs a pattern over a GBK text and answers questions about its matches. execute converts pattern
 * and subject to UTF-8, has regex_search compile and search, and keeps the results; the reading
 * methods and replace work from those until the next execute or destroy. Match offsets count UTF-8
 * bytes, while callers get GBK texts and GBK positions, so each piece is converted on its way out.
 */
#include "text/regex_object.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/regex_search.h"
#include "text/reply_text.h"

namespace lanhe {

struct RegexEngine {
    Text pattern;
    bool ignore_case = true;
    bool global = true;
    std::shared_ptr<const CompiledPattern> code;  // none for an invalid pattern
};

// The offsets in found index this UTF-8 subject, not the GBK one that RegexObject keeps beside it.
struct RegexMatches {
    std::string subject;  // UTF-8
    PatternMatches found;
};

namespace {

// The byte offset of value in subject at or after the character boundary from, or -2.
// Whole GBK characters only: a piece never matches the trail byte of one.
int search(const Text& subject, const Text& value, std::size_t from, bool ignore_case) {
    if (from > subject.size()) return -2;
    // An empty value is found right where the search starts.
    if (value.empty()) return static_cast<int>(from);
    const std::size_t at = find_text(subject, value, from, ignore_case);
    return at == Text::npos ? -2 : static_cast<int>(at);
}

// One piece (the match, or a group) of a match, with where it starts in the GBK subject.
Text piece(const RegexMatches& found, const std::vector<std::size_t>& offsets, std::size_t group,
           const Text& subject, bool ignore_case, int* position, bool want_position) {
    // The start and end of group g lie at 2g and 2g + 1; group 0 is the whole match.
    const std::size_t start = offsets[2 * group];
    const bool is_set = start != UNSET_OFFSET;
    const Text value =
        is_set ? utf8_to_gbk(found.subject.substr(start, offsets[2 * group + 1] - start)) : Text();
    if (want_position && position) {
        // The search starts where the piece lies in the GBK text: the length of the GBK
        // text before it (an unset group is looked for where its match starts).
        const std::size_t from = is_set ? start : offsets[0];
        *position =
            search(subject, value, utf8_to_gbk(found.subject.substr(0, from)).size(), ignore_case);
    }
    return value;
}

// Only one digit is read after "$", so "$12" is group 1 followed by "2". With a single group in
// the pattern "$2" stays as written, and so do "$0" and a "$" at the end.
void append_replacement(std::string& out, const std::string& replacement, const RegexMatches& found,
                        const std::vector<std::size_t>& offsets) {
    const auto group_text = [&](std::size_t group) {
        const std::size_t start = offsets[2 * group];
        // A group that took no part adds nothing; its offsets are no positions in the subject.
        if (start != UNSET_OFFSET) out.append(found.subject, start, offsets[2 * group + 1] - start);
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
                   static_cast<std::size_t>(next - '0') <= found.found.groups) {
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

// Sharing works because both objects are const once stored: a later execute on either copy makes
// new ones and leaves the other's alone.
RegexObject RegexObject::copy() const {
    RegexObject other;
    other.engine = engine;
    other.matches = matches;
    other.subject = subject;
    return other;
}

bool RegexObject::execute(const Text& pattern, const Text& subject_text, bool case_sensitive,
                          bool multiline, bool global, bool quote_placeholder) {
    // Dropped first, so that a failed execute leaves no matches of an earlier one to be read.
    engine.reset();
    matches.reset();
    auto created = std::make_shared<RegexEngine>();
    created->ignore_case = !case_sensitive;
    created->global = global;
    created->pattern = quote_placeholder ? with_quotes(pattern) : pattern;
    created->code = compile_pattern(gbk_to_utf8(created->pattern), created->ignore_case, multiline);
    // Stored before the pattern is known to be valid: get_pattern gives the text back even when
    // execute returns false.
    engine = created;
    subject = subject_text;
    if (!created->code) return false;
    auto found = std::make_shared<RegexMatches>();
    found->subject = gbk_to_utf8(subject);
    if (!find_matches(*created->code, found->subject, global, found->found)) return false;
    matches = std::move(found);
    return true;
}

Text RegexObject::get_pattern() const {
    return engine ? engine->pattern : Text();
}

// Copies the text between matches and puts the replacement in place of each match. For "a1b22"
// with the matches 1-2 and 3-5, "<$&>" gives "a<1>b<22>". After an execute that was not global
// only the first match is replaced; without matches the subject comes back whole.
Text RegexObject::replace(const Text& replacement) const {
    if (!engine || !matches) return "";
    const std::string with = gbk_to_utf8(replacement);
    std::string out;
    std::size_t done = 0;
    for (const auto& offsets : matches->found.offsets) {
        out.append(matches->subject, done, offsets[0] - done);
        append_replacement(out, with, *matches, offsets);
        done = offsets[1];
    }
    out.append(matches->subject, done);
    return utf8_to_gbk(out);
}

int RegexObject::match_count() const {
    return matches ? static_cast<int>(matches->found.offsets.size()) : 0;
}

Text RegexObject::get_match(int index, int* position, bool want_position) const {
    return read_piece(index, 0, position, want_position);
}

Text RegexObject::get_submatch(int match_index, int group_index, int* position,
                               bool want_position) const {
    // Match index 0 is out of range, so read_piece answers with an empty text and position -2;
    // group 0 is not to be had here as the whole match.
    if (group_index < 1) return read_piece(0, 0, position, want_position);
    return read_piece(match_index, group_index, position, want_position);
}

Text RegexObject::read_piece(int match_index, int group, int* position, bool want_position) const {
    // Set before the checks, so that each early return leaves -2.
    if (want_position && position) *position = -2;
    if (!matches || match_index < 1 || match_index > match_count() ||
        static_cast<std::size_t>(group) > matches->found.groups)
        return "";
    const auto& offsets = matches->found.offsets[static_cast<std::size_t>(match_index - 1)];
    // The engine is there whenever matches is: execute stores it first, and destroy drops both.
    return piece(*matches, offsets, static_cast<std::size_t>(group), subject, engine->ignore_case,
                 position, want_position);
}

// Gives 0 when nothing matched, even if the pattern has groups.
int RegexObject::submatch_count() const {
    return matches && !matches->found.offsets.empty() ? static_cast<int>(matches->found.groups) : 0;
}

}  // namespace lanhe
