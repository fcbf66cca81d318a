#pragma once
// Paths into a JSON document: member names joined by "." and indices in brackets, as in
// "SyncKey.List[0].Key".
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "script/json_document.h"
#include "text/types.h"

namespace lanhe {

inline constexpr std::size_t NOT_AN_INDEX = static_cast<std::size_t>(-1);

struct PathStep {
    std::string key;                   // member name (UTF-8), or the index as decimal text
    std::size_t index = NOT_AN_INDEX;  // the element number for an index step
    bool is_index = false;
};

using JsonPath = std::vector<PathStep>;

// How a path is joined to the document: Dotted needs a member name first; RootOrMember
// also takes the empty path as the document itself; BracketAware also takes a path that
// begins with an index. Anything else, or a malformed path, gives no path at all.
enum class PathJoin { Dotted, RootOrMember, BracketAware };

std::optional<JsonPath> read_path(const Text& path, PathJoin join);
PathStep index_step(long long index);

// The value a path leads to. A step from null or undefined fails (found is false); a step
// to a member or element that is not there gives undefined (value null).
struct JsonLookup {
    bool found = false;
    Json* value = nullptr;
};

JsonLookup find_value(Json& root, const JsonPath& path);
JsonLookup find_value(Json& root, const std::optional<JsonPath>& path);

// Stores value at the path as a script assignment would: the parent must exist; a member
// is added or replaced, an array grows (holes in between), and a parent that is neither
// object nor array takes nothing. Returns whether the value was stored.
bool assign_value(Json& root, const JsonPath& path, Json value);

// Deletes the member at the path; an element becomes a hole, the array keeps its length.
void delete_value(Json& root, const JsonPath& path);

}  // namespace lanhe
