#pragma once
// Reading the number a text starts with, for replies and stamps whose numbers may be cut off,
// padded or far too long.
#include "text/types.h"

namespace lanhe {

// The leading decimal number of a text, with an optional minus sign; 0 when there is none.
// A number too long to hold gives the largest value (negated with the sign).
long long leading_number(const Text& text);

}  // namespace lanhe
