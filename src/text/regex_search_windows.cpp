#include <windows.h>

#include <regex>

#include "text/regex_search.h"

namespace lanhe {
namespace {

// The UTF-16 code units of a UTF-8 text, and for each unit (and the end) the offset of the
// UTF-8 byte it starts at, so that matches found in the units are given back in bytes. The
// text comes from the program's own GBK conversion and is well formed.
struct WideText {
    std::wstring units;
    std::vector<std::size_t> byte_at;
};

std::size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

WideText widen(const std::string& text) {
    WideText wide;
    wide.units.reserve(text.size());
    wide.byte_at.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = std::min(sequence_length(lead), text.size() - at);
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.units += static_cast<wchar_t>(0xD800 | code >> 10);
            wide.units += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
            wide.byte_at.insert(wide.byte_at.end(), {at, at});
        } else {
            wide.units += static_cast<wchar_t>(code);
            wide.byte_at.push_back(at);
        }
        at += length;
    }
    wide.byte_at.push_back(text.size());
    return wide;
}

// Steps a backtracking search may take (besides a few for each character of the subject)
// before it gives up: a pattern that backtracks without end fails instead of holding the
// calling thread.
constexpr std::size_t STEP_LIMIT = 1000000;
constexpr std::size_t STEPS_PER_CHARACTER = 64;

// Subjects longer than this fail a backtracking search, as its depth would (PCRE2 on Linux
// has a depth limit of its own); the stack is reserved, not taken, until it is used.
constexpr std::size_t BACKTRACKING_SUBJECT_LIMIT = 100000;
constexpr SIZE_T BACKTRACKING_STACK = 512u * 1024 * 1024;

struct StepLimitReached {};

// A subject iterator that counts the library's every step and ends the search at the limit.
class CountingIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    CountingIterator() = default;
    CountingIterator(std::wstring::const_iterator at, std::size_t* steps)
        : at_(at), steps_(steps) {}

    reference operator*() const {
        step();
        return *at_;
    }
    CountingIterator& operator++() {
        step();
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    CountingIterator& operator--() {
        step();
        --at_;
        return *this;
    }
    CountingIterator operator--(int) {
        CountingIterator before = *this;
        --*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    std::wstring::const_iterator base() const { return at_; }

private:
    void step() const {
        if (steps_ && *steps_ > 0 && --*steps_ == 0) throw StepLimitReached{};
    }

    std::wstring::const_iterator at_;
    std::size_t* steps_ = nullptr;
};

// "\w", "\d", "\s" and the named classes hold ASCII characters only, as in scripts.
struct AsciiClasses : std::regex_traits<wchar_t> {
    bool isctype(wchar_t c, char_class_type type) const {
        return c < 0x80 && std::regex_traits<wchar_t>::isctype(c, type);
    }
};

using Regex = std::basic_regex<wchar_t, AsciiClasses>;

}  // namespace

// Without back references the library's polynomial matcher serves, which needs no step limit
// and no stack that grows with the subject; a pattern with them backtracks under the limit.
struct CompiledPattern {
    Regex regex;
    bool backtracks = false;
};

std::shared_ptr<const CompiledPattern> compile_pattern(const std::string& pattern, bool ignore_case,
                                                       bool multiline) {
    auto flags = std::regex_constants::ECMAScript;
    if (ignore_case) flags |= std::regex_constants::icase;
    if (multiline) flags |= std::regex_constants::multiline;
    const std::wstring units = widen(pattern).units;
    try {
        return std::make_shared<const CompiledPattern>(
            CompiledPattern{Regex(units, flags | std::regex_constants::__polynomial), false});
    } catch (const std::regex_error&) {}
    try {
        return std::make_shared<const CompiledPattern>(CompiledPattern{Regex(units, flags), true});
    } catch (const std::regex_error&) {
        return nullptr;
    }
}

namespace {

bool search_all(const CompiledPattern& pattern, const WideText& wide, bool global,
                PatternMatches& found) {
    std::size_t steps = 0;
    std::size_t* counter = pattern.backtracks ? &steps : nullptr;
    const CountingIterator begin(wide.units.begin(), counter);
    const CountingIterator end(wide.units.end(), counter);
    const auto byte_of = [&](const CountingIterator& at) {
        return wide.byte_at[static_cast<std::size_t>(at.base() - wide.units.begin())];
    };
    try {
        for (CountingIterator start = begin; start.base() <= end.base();) {
            steps = STEP_LIMIT + STEPS_PER_CHARACTER * wide.units.size();
            std::match_results<CountingIterator> match;
            const auto flags = start == begin ? std::regex_constants::match_default
                                              : std::regex_constants::match_prev_avail;
            if (!std::regex_search(start, end, match, pattern.regex, flags)) break;
            std::vector<std::size_t> offsets;
            for (std::size_t group = 0; group <= found.groups; ++group) {
                const bool matched = match[group].matched;
                offsets.push_back(matched ? byte_of(match[group].first) : UNSET_OFFSET);
                offsets.push_back(matched ? byte_of(match[group].second) : UNSET_OFFSET);
            }
            found.offsets.push_back(std::move(offsets));
            if (!global) break;
            // After an empty match the next search starts one character further on.
            const CountingIterator after = match[0].second;
            if (after != match[0].first) {
                start = after;
            } else if (after == end) {
                break;
            } else {
                start = CountingIterator(after.base() + 1, counter);
                while (start != end &&
                       byte_of(start) == byte_of(CountingIterator(start.base() - 1, nullptr)))
                    start = CountingIterator(start.base() + 1, counter);
            }
        }
    } catch (const std::regex_error&) {
        return false;  // the search ran past the library's own limits
    } catch (const StepLimitReached&) {
        return false;
    }
    return true;
}

// A backtracking search goes one call deeper for every character it takes: it runs on a
// thread with a stack of its own, large enough for the longest subject it is given.
struct BacktrackingSearch {
    const CompiledPattern& pattern;
    const WideText& wide;
    bool global;
    PatternMatches& found;
    bool done = false;
};

DWORD WINAPI run_backtracking(void* argument) {
    auto& search = *static_cast<BacktrackingSearch*>(argument);
    try {
        search.done = search_all(search.pattern, search.wide, search.global, search.found);
    } catch (...) {
        search.done = false;  // no memory for the matches
    }
    return 0;
}

}  // namespace

bool find_matches(const CompiledPattern& pattern, const std::string& text, bool global,
                  PatternMatches& found) {
    found.groups = pattern.regex.mark_count();
    const WideText wide = widen(text);
    if (!pattern.backtracks) return search_all(pattern, wide, global, found);
    if (wide.units.size() > BACKTRACKING_SUBJECT_LIMIT) return false;
    BacktrackingSearch search{pattern, wide, global, found};
    HANDLE thread = CreateThread(nullptr, BACKTRACKING_STACK, run_backtracking, &search,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return search.done;
}

}  // namespace lanhe
