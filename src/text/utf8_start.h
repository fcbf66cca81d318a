#pragma once
// How far a UTF-8 sequence is well formed: the one rule that both the code-page conversion and
// the JSON reader apply to broken input.
#include <cstddef>
#include <string_view>

namespace lanhe {

struct Utf8Start {
    std::size_t length = 0;  // the length its lead byte announces; 0 when it is no lead byte
    std::size_t valid = 0;   // how many of its bytes are there and well formed, lead included
};

// The sequence at the start of `text` (which must not be empty). Overlong forms, surrogates
// and code points above U+10FFFF are ruled out by the range of the second byte.
Utf8Start utf8_start(std::string_view text);

}  // namespace lanhe
