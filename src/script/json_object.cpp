/*
 * Reads and changes one JSON document through text paths, with GBK outside and UTF-8 inside.
 * Reading calls turn the path into a JsonLookup through find or find_element and convert what it
 * points to; path-based writing calls build the new value first and hand it to assign_value, so an
 * unreadable path or text changes nothing. Copies share one JsonDocument through `engine`: a
 * change in place shows in all of them, while a parse gives this object a fresh document and
 * leaves the others the old one. After destroy, calls do nothing or give empty results until
 * set_up makes a new document.
 */
#include "script/json_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "script/json_document.h"
#include "script/json_path.h"
#include "script/json_reader.h"
#include "script/json_writer.h"
#include "script/script_number.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

Json undefined() {
    return Json(Json::value_t::discarded);
}

// The value a caller hands in: a JSON text when as_json, else a string. No value when the
// text is not JSON.
std::optional<Json> value_of(const Text& value, bool as_json) {
    if (!as_json) return Json(gbk_to_utf8(value));
    Json parsed;
    if (!read_json(gbk_to_utf8(value), parsed)) return std::nullopt;
    return parsed;
}

// A fresh document read from UTF-8 JSON: undefined for "", null for what is not JSON.
std::shared_ptr<JsonDocument> load(std::string_view text, const MemberFilter& keep = {}) {
    // The document starts as {}; the null set after a failed read also replaces whatever that read
    // left behind.
    auto document = std::make_shared<JsonDocument>();
    if (text.empty())
        document->value = undefined();
    else if (!read_json(text, document->value, keep))
        document->value = nullptr;
    return document;
}

// The lookup points into the engine's document, so it must be used before the document is changed
// or released. A path that cannot be read gives the same result as a missing engine.
JsonLookup find(const std::shared_ptr<JsonDocument>& engine, const Text& path, PathJoin join) {
    if (!engine) return {};
    return find_value(engine->value, read_path(path, join));
}

// The path names the array and the index becomes its last step: "List" with 2 reads List[2], and
// an empty path takes the element from the root.
JsonLookup find_element(const std::shared_ptr<JsonDocument>& engine, int index, const Text& path) {
    if (!engine) return {};
    std::optional<JsonPath> steps = read_path(path, PathJoin::RootOrMember);
    if (steps) steps->push_back(index_step(index));
    return find_value(engine->value, steps);
}

// Null counts as missing here, so callers that must tell the two apart look at the lookup itself.
bool is_missing(const JsonLookup& lookup) {
    return !lookup.found || is_null_or_undefined(lookup.value);
}

std::string json_text_utf8(const JsonLookup& lookup) {
    return lookup.found && lookup.value ? write_json(*lookup.value) : std::string();
}

Text json_text(const JsonLookup& lookup) {
    return utf8_to_gbk(json_text_utf8(lookup));
}

// A value as plain text: a string's characters, a number as "%.13g", true or false, and
// an object or array as its JSON text.
Text plain_text(const JsonLookup& lookup) {
    if (is_missing(lookup)) return "";
    const Json& value = *lookup.value;
    if (value.is_string()) return utf8_to_gbk(value.get_ref<const std::string&>());
    if (value.is_number()) return number_text_13g(number_value(value));
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return utf8_to_gbk(write_json(value));
}

// Numeric text with blanks around it converts to its number; anything else gives 0.
double text_number(const std::string& text) {
    double number = 0;
    return script_number(text, number) && std::isfinite(number) ? number : 0;
}

// Characters as a script engine counts them: UTF-16 units.
int utf16_length(const std::string& utf8) {
    int units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte that is not a continuation byte (10xxxxxx) starts a character and counts one
        // unit. A lead byte from 0xF0 on starts a four-byte character, which takes two units in
        // UTF-16. One Latin letter, one Chinese character of three bytes and one emoji of four
        // give 1 + 1 + 2 = 4.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

JsonObject::JsonObject() : var_name("da") {
    set_up();
}

JsonObject::JsonObject(std::shared_ptr<JsonDocument> document)
    : var_name("da"), engine(std::move(document)) {}

// Lets go of this object's hold only; copies keep the document alive.
void JsonObject::destroy() {
    engine.reset();
}

JsonObject JsonObject::copy() const {
    JsonObject other(engine);
    other.var_name = var_name;
    return other;
}

void JsonObject::set_up() {
    engine = std::make_shared<JsonDocument>();
}

bool JsonObject::parse(const Text& value) {
    // A destroyed object does not come back by parsing: set_up has to be called first.
    if (!engine) return false;
    engine = load(gbk_to_utf8(value));
    // False for text that is not JSON, for empty text and also for the valid text "null".
    return !is_null_or_undefined(&engine->value);
}

bool JsonObject::parse_utf8(std::string_view text, const MemberFilter& keep) {
    if (!engine) return false;
    engine = load(text, keep);
    return !is_null_or_undefined(&engine->value);
}

Text JsonObject::to_json() const {
    return engine ? utf8_to_gbk(write_json(engine->value)) : Text();
}

void JsonObject::set_member(const Text& path, const Text& value, bool as_json) {
    const std::optional<JsonPath> steps = read_path(path, PathJoin::Dotted);
    if (!engine || !steps) return;
    // As JSON, an empty text stands for {}; as a plain string it is stored as "".
    std::optional<Json> member = value_of(as_json && value.empty() ? "{}" : value, as_json);
    if (member) assign_value(engine->value, *steps, std::move(*member));
}

void JsonObject::set_member_expr(const Text& path, const Text& value) {
    const std::optional<JsonPath> steps = read_path(path, PathJoin::Dotted);
    if (!engine || !steps) return;
    // Unlike set_member, an empty text stores undefined: an object gets the member, yet has_member
    // and the reading calls treat it as missing.
    std::optional<Json> member = value.empty() ? undefined() : value_of(value, true);
    if (member) assign_value(engine->value, *steps, std::move(*member));
}

void JsonObject::set_number(const Text& path, double number) {
    const std::optional<JsonPath> steps = read_path(path, PathJoin::Dotted);
    // Infinity and NaN have no JSON form, so the old value stays.
    if (!engine || !steps || !std::isfinite(number)) return;
    // The number is stored as its "%.13g" text reads back: at most 13 significant digits.
    const std::string text = number_text_13g(number);
    // The sum 0.1 + 0.2, held as 0.30000000000000004, becomes the text "0.3" and is stored as 0.3.
    double stored = 0;
    std::from_chars(text.data(), text.data() + text.size(), stored, std::chars_format::general);
    assign_value(engine->value, *steps, Json(stored));
}

double JsonObject::get_number(const Text& path) const {
    const JsonLookup lookup = find(engine, path, PathJoin::Dotted);
    // Null and missing give 0, and so do objects and arrays further down; a string is read as a
    // number.
    if (is_missing(lookup)) return 0;
    const Json& value = *lookup.value;
    if (value.is_number()) return number_value(value);
    if (value.is_string()) return text_number(value.get_ref<const std::string&>());
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return 0;
}

Text JsonObject::get_member_json(const Text& path) const {
    return json_text(find(engine, path, PathJoin::Dotted));
}

Text JsonObject::get_text(const Text& path, bool as_json) const {
    // This join lets a path start with an index, such as "[0].Name", which the Dotted calls
    // refuse. An empty path is not the root here: it finds nothing and gives "".
    const JsonLookup lookup = find(engine, path, PathJoin::BracketAware);
    return as_json ? json_text(lookup) : plain_text(lookup);
}

JsonObject JsonObject::get_object(const Text& path) const {
    // The value is written out and read again, so the result owns a separate document and changes
    // to it do not reach this one. A missing value gives an undefined document.
    return JsonObject(load(json_text_utf8(find(engine, path, PathJoin::BracketAware))));
}

int JsonObject::count(const Text& path) const {
    const JsonLookup lookup =
        find(engine, path, path.empty() ? PathJoin::RootOrMember : PathJoin::BracketAware);
    if (!lookup.found) return 0;
    // Tells an empty last step from a broken path: in {"a":null} both "a" and "b" give -2, while
    // "b.c" gives 0 because its parent is missing.
    if (is_null_or_undefined(lookup.value)) return -2;
    const Json& value = *lookup.value;
    if (value.is_object() || value.is_array()) return static_cast<int>(value.size());
    if (value.is_string()) return utf16_length(value.get_ref<const std::string&>());
    return 0;
}

void JsonObject::push(const Text& value, const Text& path, bool as_json) {
    const std::optional<JsonPath> steps = read_path(path, PathJoin::RootOrMember);
    if (!engine || !steps) return;
    // An empty JSON text pushes nothing, but the target still becomes an array.
    std::optional<Json> element;
    if (!as_json || !value.empty()) {
        element = value_of(value, as_json);
        // Checked before the target is touched, so a text that is not JSON does not turn the
        // target into an array.
        if (!element) return;
    }
    JsonLookup target = find_value(engine->value, *steps);
    if (!target.found) return;
    // Whatever is not yet an array is replaced by an empty one and its content is lost: pushing
    // "x" to "a" in {"a":5} gives {"a":["x"]}.
    if (!target.value || !target.value->is_array()) {
        if (!assign_value(engine->value, *steps, Json::array())) return;
        // Looked up again because the assignment may have added the member, and adding to an
        // ordered object can move its members in memory.
        target = find_value(engine->value, *steps);
    }
    if (element && target.value) target.value->push_back(std::move(*element));
}

JsonObject JsonObject::get_element_object(int index, const Text& path) const {
    return JsonObject(load(json_text_utf8(find_element(engine, index, path))));
}

Text JsonObject::get_element_text(int index, const Text& path, bool as_json) const {
    const JsonLookup lookup = find_element(engine, index, path);
    return as_json ? json_text(lookup) : plain_text(lookup);
}

void JsonObject::set_element(int index, const Text& value, bool as_json) {
    if (!engine) return;
    std::optional<Json> element = value_of(value, as_json);
    // A root array is overwritten or extended at the index, and a negative index is refused. A
    // root object takes the index as a member name instead, so 3 sets the member "3".
    if (element) assign_value(engine->value, {index_step(index)}, std::move(*element));
}

void JsonObject::remove_element(int index) {
    if (!engine || !engine->value.is_array()) return;
    Json& array = engine->value;
    const long long size = static_cast<long long>(array.size());
    // As splice has it: a negative index counts from the end.
    const long long start =
        index < 0 ? std::max(size + index, 0LL) : std::min<long long>(index, size);
    if (start < size) array.erase(static_cast<std::size_t>(start));
}

void JsonObject::delete_member(const Text& path) {
    const std::optional<JsonPath> steps = read_path(path, PathJoin::Dotted);
    if (engine && steps) delete_value(engine->value, *steps);
}

void JsonObject::reset_as(int type_code) {
    if (!engine) return;
    // JSON_NULL gives an empty object, not a null; codes other than these and JSON_ARRAY leave the
    // document alone.
    if (type_code == JSON_NULL || type_code == JSON_OBJECT)
        engine->value = Json::object();
    else if (type_code == JSON_ARRAY)
        engine->value = Json::array();
}

void JsonObject::set_root(const Text& value, bool as_json) {
    if (!engine) return;
    std::optional<Json> root = value_of(value, as_json);
    // Replaces the value inside the shared document, so copies see it too. Text that is not JSON
    // keeps the old root, where parse would leave null.
    if (root) engine->value = std::move(*root);
}

bool JsonObject::has_member(const Text& path) const {
    return !is_missing(find(engine, path, PathJoin::Dotted));
}

int JsonObject::list_keys(std::vector<Text>& keys, const Text& path) const {
    keys.clear();
    const JsonLookup lookup = find(engine, path, PathJoin::RootOrMember);
    if (is_missing(lookup)) return 0;
    const Json& value = *lookup.value;
    if (value.is_object()) {
        for (const auto& member : value.items()) keys.push_back(utf8_to_gbk(member.key()));
    } else {
        const int size = value.is_array()    ? static_cast<int>(value.size())
                         : value.is_string() ? utf16_length(value.get_ref<const std::string&>())
                                             : 0;
        // Arrays and strings list their positions as keys: "abc" gives "0", "1" and "2". Numbers
        // and booleans give none.
        for (int i = 0; i < size; ++i) keys.push_back(std::to_string(i));
    }
    return static_cast<int>(keys.size());
}

int JsonObject::type_of(const Text& path) const {
    const JsonLookup lookup = find(engine, path, PathJoin::RootOrMember);
    if (is_missing(lookup)) return JSON_NULL;
    switch (lookup.value->type()) {
        case Json::value_t::boolean:
            return JSON_BOOLEAN;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JSON_NUMBER;
        case Json::value_t::object:
            return JSON_OBJECT;
        case Json::value_t::array:
            return JSON_ARRAY;
        case Json::value_t::string:
            return JSON_STRING;
        default:
            return JSON_OTHER;
    }
}

void JsonObject::clear() {
    // Emptied in place, so every copy that shares the document is emptied with it.
    if (engine) engine->value = Json::object();
}

}  // namespace lanhe
