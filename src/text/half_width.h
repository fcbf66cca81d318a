#pragma once
// Full-width forms of ASCII characters, as some notices write their numbers.
#include <string_view>

#include "text/types.h"

namespace lanhe {

// Every full-width form of an ASCII character (GBK A3A1-A3FE) becomes that character, the
// ideographic space (A1A1) a blank; the rest stays as it is.
Text to_half_width(std::string_view text);

}  // namespace lanhe
