#pragma once
// One regular expression (ECMAScript-like syntax) run over one GBK text, with the matches
// of the last execute kept for reading. Match and group indices count from 1.
#include <memory>

#include "text/types.h"

namespace lanhe {

struct RegexEngine;   // the compiled pattern and its options
struct RegexMatches;  // the matches of one execute

class RegexObject {
public:
    RegexObject() = default;

    void destroy();
    RegexObject copy() const;  // shares the engine and the matches, copies the subject
    // False for an invalid pattern (or a search that runs past its step limit); a valid
    // pattern without a match gives true and a match count of 0.
    bool execute(const Text& pattern, const Text& subject, bool case_sensitive = false,
                 bool multiline = true, bool global = true, bool quote_placeholder = false);
    Text get_pattern() const;
    // $1..$9 stand for the groups, $& for the match, $$ for "$".
    Text replace(const Text& replacement) const;
    int match_count() const;
    // With want_position, *position gets the byte offset (from 0) of the value in the
    // subject, or -2 when it is not found there.
    Text get_match(int index, int* position = nullptr, bool want_position = false) const;
    Text get_submatch(int match_index, int group_index, int* position = nullptr,
                      bool want_position = false) const;
    int submatch_count() const;

private:
    // group 0 is the whole match
    Text read_piece(int match_index, int group, int* position, bool want_position) const;

    std::shared_ptr<const RegexEngine> engine;
    std::shared_ptr<const RegexMatches> matches;
    Text subject;
};

}  // namespace lanhe
