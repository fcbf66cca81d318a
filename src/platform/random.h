#pragma once
// Cheap random values for identifiers, file names and aliases: each draw is one step of
// the 214013/2531011 generator on the processor's time-stamp counter. Not for secrets.
#include "text/types.h"

namespace lanhe {

// A value from `low` to `high` inclusive; `high` 0 means 2147483647. A draw has 32768
// possible values.
int random_in_range(int low, int high);

// `count` characters, each a digit, an upper-case or a lower-case letter.
Text random_text(int count);

// `count` random Chinese characters (GBK, each byte from 0xB0 to 0xDA).
Text random_chinese_text(int count);

}  // namespace lanhe
