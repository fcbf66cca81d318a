/*
 * Parses path texts into steps and walks them through a JSON tree by a script engine's rules for
 * members and indexes. Reads walk the whole path; assign_value and delete_value walk to the parent
 * of the last step and change it there, so missing steps in between are not created. In a
 * JsonLookup, `found` says that the walk got as far as the last step, and a null `value` beside it
 * that nothing defined is there.
 */
#include "script/json_path.h"

#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// Growing an array by more than this in one assignment is refused: a script engine keeps
// such an array sparse, a JSON library would have to fill it.
constexpr std::size_t MAX_ARRAY_GROWTH = 65536;
// The largest array index of a script engine; larger numbers are plain member names.
constexpr unsigned long long MAX_ARRAY_INDEX = 4294967294ULL;

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool is_name_byte(unsigned char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

// A member name: identifier characters, GBK characters included, not starting with a digit.
bool read_name(const Text& path, std::size_t& pos, JsonPath& steps) {
    const std::size_t start = pos;
    if (pos < path.size() && is_digit(static_cast<unsigned char>(path[pos]))) return false;
    while (pos < path.size()) {
        const auto c = static_cast<unsigned char>(path[pos]);
        if (is_name_byte(c)) {
            ++pos;
        } else if (gbk_char_length(path, pos) == 2) {
            // Both bytes are taken together, because the second byte of a GBK character can equal
            // an ASCII one such as '[' (0x5B) and would end the name too early.
            pos += 2;
        } else {
            break;
        }
    }
    // An empty name is refused, which rules out "a..b" and a trailing dot.
    if (pos == start) return false;
    steps.push_back({gbk_to_utf8(path.substr(start, pos - start)), NOT_AN_INDEX, false});
    return true;
}

// An index: decimal digits in square brackets.
bool read_index(const Text& path, std::size_t& pos, JsonPath& steps) {
    if (pos >= path.size() || path[pos] != '[') return false;
    std::size_t end = ++pos;
    while (end < path.size() && is_digit(static_cast<unsigned char>(path[end]))) ++end;
    // Refuses "[]", "[-1]" and a bracket left open.
    if (end == pos || end >= path.size() || path[end] != ']') return false;
    // Leading zeros are dropped but one digit stays: "[007]" gives "7" and "[000]" gives "0".
    std::size_t first = pos;
    while (first + 1 < end && path[first] == '0') ++first;
    const std::string digits = path.substr(first, end - first);
    pos = end + 1;
    PathStep step{digits, NOT_AN_INDEX, true};
    // More than ten digits are above MAX_ARRAY_INDEX in any case; skipping them also keeps stoull
    // from overflowing. Such a step keeps its digits as a member name only.
    if (digits.size() <= 10) {
        const unsigned long long number = std::stoull(digits);
        if (number <= MAX_ARRAY_INDEX) step.index = static_cast<std::size_t>(number);
    }
    steps.push_back(std::move(step));
    return true;
}

JsonLookup lookup(Json& root, const PathStep* begin, const PathStep* end) {
    Json* current = &root;
    for (const PathStep* step = begin; step != end; ++step) {
        if (is_null_or_undefined(current)) return {};
        Json& parent = *current;
        // Cleared first, so a step that matches nothing leaves null. In {"a":{}} the path "a.b"
        // ends as found without a value, while "a.b.c" meets the null at its next step and is not
        // found.
        current = nullptr;
        if (parent.is_object()) {
            // An object is searched by key even for an index step, so "[5]" finds its member "5".
            const auto it = parent.find(step->key);
            if (it != parent.end()) current = &*it;
        } else if (parent.is_array() && step->is_index && step->index < parent.size()) {
            current = &parent[step->index];
        }
    }
    return {true, is_undefined(current) ? nullptr : current};
}

}  // namespace

std::optional<JsonPath> read_path(const Text& path, PathJoin join) {
    JsonPath steps;
    if (path.empty()) {
        // Only RootOrMember reads an empty path as the root, by giving no steps; the other joins
        // refuse it.
        if (join == PathJoin::RootOrMember) return steps;
        return std::nullopt;
    }
    std::size_t pos = 0;
    const bool starts_with_index = path[0] == '[';
    if (starts_with_index && join != PathJoin::BracketAware) return std::nullopt;
    if (!(starts_with_index ? read_index(path, pos, steps) : read_name(path, pos, steps)))
        return std::nullopt;
    while (pos < path.size()) {
        // After the first step a dot must lead to a name, and anything else has to be an index in
        // brackets, so "a[0]b" is refused.
        const bool ok =
            path[pos] == '.' ? read_name(path, ++pos, steps) : read_index(path, pos, steps);
        if (!ok) return std::nullopt;
    }
    return steps;
}

PathStep index_step(long long index) {
    PathStep step{std::to_string(index), NOT_AN_INDEX, true};
    // A negative or too large index keeps only its text, which can still name a member of an
    // object but reaches no array element.
    if (index >= 0 && static_cast<unsigned long long>(index) <= MAX_ARRAY_INDEX)
        step.index = static_cast<std::size_t>(index);
    return step;
}

JsonLookup find_value(Json& root, const JsonPath& path) {
    return lookup(root, path.data(), path.data() + path.size());
}

JsonLookup find_value(Json& root, const std::optional<JsonPath>& path) {
    if (!path) return {};
    return find_value(root, *path);
}

bool assign_value(Json& root, const JsonPath& path, Json value) {
    if (path.empty()) {
        root = std::move(value);
        return true;
    }
    const JsonLookup parent = lookup(root, path.data(), path.data() + path.size() - 1);
    if (!parent.found || is_null_or_undefined(parent.value)) return false;
    Json& target = *parent.value;
    const PathStep& last = path.back();
    if (target.is_object()) {
        // An existing member keeps its place in the order; a new one goes to the end.
        target[last.key] = std::move(value);
        return true;
    }
    if (!target.is_array() || last.index == NOT_AN_INDEX) return false;
    if (last.index < target.size()) {
        target[last.index] = std::move(value);
        return true;
    }
    // The index is at least the size here, so the subtraction cannot wrap. With 10 elements, index
    // 65546 is still accepted and 65547 is refused.
    if (last.index - target.size() > MAX_ARRAY_GROWTH) return false;
    while (target.size() < last.index) target.push_back(Json(Json::value_t::discarded));
    // The holes filled in before make the size equal to the index, so the value lands exactly
    // there: index 4 in an array of two leaves holes at 2 and 3.
    target.push_back(std::move(value));
    return true;
}

void delete_value(Json& root, const JsonPath& path) {
    // The root has no parent to be removed from, so an empty path changes nothing.
    if (path.empty()) return;
    const JsonLookup parent = lookup(root, path.data(), path.data() + path.size() - 1);
    if (!parent.found || is_null_or_undefined(parent.value)) return;
    Json& target = *parent.value;
    const PathStep& last = path.back();
    if (target.is_object()) {
        target.erase(last.key);
    } else if (target.is_array() && last.index < target.size()) {
        // Leaves a hole, so the array keeps its length and later elements their positions;
        // JsonObject::remove_element closes the gap instead.
        target[last.index] = Json(Json::value_t::discarded);
    }
}

}  // namespace lanhe
