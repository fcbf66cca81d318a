#pragma once
// One JSON document, read and changed through paths such as "User.NickName" or
// "SyncKey.List[0].Key". Texts in and out are GBK; the document keeps member order.
#include <memory>
#include <string_view>
#include <vector>

#include "script/member_filter.h"
#include "text/types.h"

namespace lanhe {

// What type_of answers; 3 is not used.
inline constexpr int JSON_NULL = 0;  // null, or missing
inline constexpr int JSON_BOOLEAN = 1;
inline constexpr int JSON_NUMBER = 2;
inline constexpr int JSON_OBJECT = 4;
inline constexpr int JSON_ARRAY = 5;
inline constexpr int JSON_STRING = 6;
inline constexpr int JSON_OTHER = -1;

struct JsonDocument;  // the value and its holder, shared by copies

// Every failing call (a path whose earlier step is missing, a text that is not JSON, a
// destroyed object) gives the empty value of its kind: "", 0, false, an empty object.
class JsonObject {
public:
    JsonObject();  // var_name "da", then set_up: the document is {}

    void destroy();
    JsonObject copy() const;  // shares the document until one side parses
    void set_up();
    bool parse(const Text& value);
    // Reads UTF-8 JSON as it came, without a copy in GBK, keeping only the members `keep`
    // accepts (all without one); otherwise as parse.
    bool parse_utf8(std::string_view text, const MemberFilter& keep = {});
    Text to_json() const;
    void set_member(const Text& path, const Text& value, bool as_json = false);
    void set_member_expr(const Text& path, const Text& value);
    void set_number(const Text& path, double number);
    double get_number(const Text& path = "") const;
    Text get_member_json(const Text& path = "") const;
    Text get_text(const Text& path = "", bool as_json = false) const;
    JsonObject get_object(const Text& path = "") const;
    int count(const Text& path = "") const;
    void push(const Text& value, const Text& path = "", bool as_json = false);
    JsonObject get_element_object(int index, const Text& path = "") const;
    Text get_element_text(int index, const Text& path = "", bool as_json = false) const;
    void set_element(int index, const Text& value, bool as_json = false);
    void remove_element(int index);
    void delete_member(const Text& path);
    void reset_as(int type_code);
    void set_root(const Text& value, bool as_json = false);
    bool has_member(const Text& path) const;
    int list_keys(std::vector<Text>& keys, const Text& path = "") const;
    int type_of(const Text& path = "") const;
    void clear();

private:
    explicit JsonObject(std::shared_ptr<JsonDocument> document);

    Text var_name;
    std::shared_ptr<JsonDocument> engine;
};

}  // namespace lanhe
