#pragma once
// The document behind a JsonObject and its copies. A discarded value stands for what a
// script engine calls undefined: the missing document, a member assigned nothing, a hole
// in an array.
#include <nlohmann/json.hpp>

namespace lanhe {

using Json = nlohmann::ordered_json;

struct JsonDocument {
    Json value = Json::object();
};

inline bool is_undefined(const Json* value) {
    return value == nullptr || value->is_discarded();
}

inline bool is_null_or_undefined(const Json* value) {
    return is_undefined(value) || value->is_null();
}

}  // namespace lanhe
