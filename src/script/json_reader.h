#pragma once
// Reading JSON text the way a browser's JSON.parse accepts it.
#include <string>

#include "script/json_document.h"

namespace lanhe {

// Reads the whole text into value; false (value untouched) when it is not JSON. Beyond
// what the JSON library takes, numbers too large for a double read as null (a browser
// reads them as Infinity, which is written null), lone UTF-16 surrogates and broken
// UTF-8 inside strings read as U+FFFD, and control characters that a server left
// unescaped inside strings read as themselves, so that one odd character never loses a
// reply.
bool read_json(const std::string& text, Json& value);

}  // namespace lanhe
