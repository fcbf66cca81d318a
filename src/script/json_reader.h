#pragma once
// Reading JSON text the way a browser's JSON.parse accepts it.
#include <string_view>

#include "script/json_document.h"
#include "script/member_filter.h"

namespace lanhe {

// How deep arrays and objects may nest. The service's replies nest a handful of levels; the
// JSON library copies a value recursively (a member list that grows copies its members), so
// a value nested tens of thousands of levels deep would overflow the stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// Reads the whole text into value; false (value untouched) when it is not JSON. Beyond
// what the JSON library takes, numbers too large for a double read as null (a browser
// reads them as Infinity, which is written null), lone UTF-16 surrogates and broken
// UTF-8 inside strings read as U+FFFD, and control characters that a server left
// unescaped inside strings read as themselves, so that one odd character never loses a
// reply. A text nested deeper than MAX_JSON_DEPTH is not read at all. With `keep`, only the
// object members it accepts are kept.
bool read_json(std::string_view text, Json& value, const MemberFilter& keep = {});

}  // namespace lanhe
