#pragma once
// The platform's regular expressions behind RegexObject: PCRE2 on Linux, the standard
// library's ECMAScript grammar on Windows. Patterns and subjects are UTF-8; offsets count its
// bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lanhe {

struct CompiledPattern;  // the library's own form of one pattern

// The offset of a group that took no part in its match.
constexpr std::size_t UNSET_OFFSET = SIZE_MAX;

struct PatternMatches {
    std::size_t groups = 0;                         // capture groups of the pattern
    std::vector<std::vector<std::size_t>> offsets;  // per match: start, end of 0..groups
};

// None for an invalid pattern.
std::shared_ptr<const CompiledPattern> compile_pattern(const std::string& pattern, bool ignore_case,
                                                       bool multiline);

// Every match from the start (or the first only); false when a search fails or runs past
// its step limit. After an empty match the next search starts one character further on.
bool find_matches(const CompiledPattern& pattern, const std::string& subject, bool global,
                  PatternMatches& found);

}  // namespace lanhe
