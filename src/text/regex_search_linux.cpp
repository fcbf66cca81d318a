/*
 * Compiles patterns with PCRE2 and collects the byte offsets of their matches. The compiled code
 * is held by a shared pointer that frees it with its last holder. Each find_matches makes its own
 * match data and limits and only reads the code, then goes through the subject from match to
 * match.
 */
#include <pcre2.h>

#include "text/regex_search.h"

namespace lanhe {
namespace {

// Steps one search may take before it gives up: a pattern that backtracks without end
// fails instead of holding the calling thread.
constexpr std::uint32_t MATCH_LIMIT = 1000000;
// How deeply backtracking may nest, which also bounds the memory a search takes.
constexpr std::uint32_t DEPTH_LIMIT = 100000;

// ECMAScript-like syntax: \uXXXX escapes, unset groups match empty, [] and [^] allowed,
// "$" only at the very end, "\w" and "\d" ASCII as in scripts.
std::shared_ptr<pcre2_code> compile(const std::string& pattern, bool ignore_case, bool multiline) {
    // Malformed bytes in a subject do not fail the search; no match spans them. "\C" is refused
    // because it could end a match inside a character.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                            PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) return nullptr;
    // Set here so that line ends do not depend on how the library was built; a carriage return is
    // an ordinary character.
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

}  // namespace

struct CompiledPattern {
    std::shared_ptr<pcre2_code> code;
};

std::shared_ptr<const CompiledPattern> compile_pattern(const std::string& pattern, bool ignore_case,
                                                       bool multiline) {
    auto code = compile(pattern, ignore_case, multiline);
    if (!code) return nullptr;
    return std::make_shared<const CompiledPattern>(CompiledPattern{std::move(code)});
}

bool find_matches(const CompiledPattern& pattern, const std::string& text, bool global,
                  PatternMatches& found) {
    const pcre2_code* code = pattern.code.get();
    using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
    using MatchContext = std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)>;
    // Sized from the pattern, so that the offsets of all its groups fit.
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
    MatchContext context(pcre2_match_context_create(nullptr), pcre2_match_context_free);
    if (!data || !context) return false;
    pcre2_set_match_limit(context.get(), MATCH_LIMIT);
    pcre2_set_depth_limit(context.get(), DEPTH_LIMIT);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    found.groups = groups;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const std::size_t length = text.size();
    // The end itself is a valid start, for an empty match there. "x*" over the two bytes C3 A9
    // matches empty at 0 and at 2, then start becomes 3 and the loop ends.
    for (std::size_t start = 0; start <= length;) {
        const int result = pcre2_match(code, subject, length, start, 0, data.get(), context.get());
        if (result == PCRE2_ERROR_NOMATCH) break;
        // Reaching a limit also comes back negative. Matches already in found are then incomplete,
        // and RegexObject::execute drops them.
        if (result < 0) return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        // Copied, since the next search overwrites the vector. PCRE2 marks an unset group with the
        // largest size value, which equals UNSET_OFFSET.
        found.offsets.emplace_back(ovector, ovector + 2 * (groups + 1));
        if (!global) break;
        // After an empty match the next search starts one character further on.
        start = ovector[1] > ovector[0] ? ovector[1]
                : ovector[1] < length   ? ovector[1] + utf8_char_length(text, ovector[1])
                                        : length + 1;
    }
    return true;
}

}  // namespace lanhe
