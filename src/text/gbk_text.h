#pragma once
// GBK <-> UTF-8 for the script utilities, with a shortcut for plain ASCII (the common case
// of names, numbers and identifiers), which is the same in both encodings.
#include <string>

#include "text/types.h"

namespace lanhe {

std::string to_utf8(const Text& text);
Text to_gbk(const std::string& utf8);

}  // namespace lanhe
