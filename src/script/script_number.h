#pragma once
// Numbers in texts, read the way a script's Number() reads them.
#include "text/types.h"

namespace lanhe {

// A text as a script's Number() reads it: blanks around, decimal with fraction and
// exponent; "" reads as 0. False for anything else.
bool script_number(const Text& text, double& value);

}  // namespace lanhe
