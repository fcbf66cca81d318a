#pragma once
// Which members of a JSON text a reader keeps, so that a large reply holds in memory only what
// its reader uses.
#include <functional>
#include <string>

namespace lanhe {

// Given the key of the top-level member that holds it (for a top-level member, its own), its
// depth (1 for a top-level member, 3 for a member of an object in a top-level list) and its
// own key: false drops the member and everything it holds.
using MemberFilter =
    std::function<bool(const std::string& top_key, int depth, const std::string& key)>;

}  // namespace lanhe
