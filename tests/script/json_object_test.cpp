/*
 * Exercises JsonObject from the outside: a text is parsed or a document is built with setters,
 * paths such as "User.NickName" or "List[0].Key" are asked about, and to_json shows what the
 * document became. Most expected values pin down the quiet failures, since a bad path, a missing
 * parent or a text that is not JSON gives an empty value or leaves the document alone rather than
 * throwing. Later tests build and read back whole messages, filter UTF-8 input, and push nesting
 * depth and text size to their limits. Texts go in and come out as GBK, except through parse_utf8.
 */
#include "script/json_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/json_reader.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// Drops the result of parse, so a mistyped document in a test shows up only as a null root in the
// expectations that follow.
JsonObject parsed(const Text& text) {
    JsonObject object;
    object.parse(text);
    return object;
}

// A new object already holds {}, so it can be filled without a parse or a reset. Its count is 0
// because it has no members, not because the document is absent.
TEST(JsonObject, NewObjectIsAnEmptyObject) {
    JsonObject object;
    EXPECT_EQ(object.to_json(), "{}");
    EXPECT_EQ(object.count(""), 0);
    EXPECT_EQ(object.type_of("x"), JSON_NULL);
    EXPECT_EQ(object.get_text("x"), "");
    EXPECT_EQ(object.type_of(""), JSON_OBJECT);
}

// json is what to_json gives after the parse, failed parses included: an empty input leaves "",
// the other failures leave "null".
struct ParseCase {
    const char* text;
    bool result;
    int root_type;
    const char* json;
};

// The text "null" is well formed, yet parse returns false for it, so false does not always mean
// bad syntax. A number that overflows fails as the root but becomes null inside an array, and
// 1e-400 underflows to 0. Of two equal keys the last value wins. Control characters are accepted
// raw inside a string and refused between values. A lone surrogate becomes U+FFFD, while a proper
// pair with no GBK form becomes "?".
TEST(JsonObject, ParseResultsAndDocuments) {
    const ParseCase cases[] = {
        {"", false, JSON_NULL, ""},
        {"null", false, JSON_NULL, "null"},
        {"[]", true, JSON_ARRAY, "[]"},
        {"{}", true, JSON_OBJECT, "{}"},
        {"0", true, JSON_NUMBER, "0"},
        {"\"s\"", true, JSON_STRING, "\"s\""},
        {"false", true, JSON_BOOLEAN, "false"},
        {" { \"a\" : [ 1 , 2 ] } ", true, JSON_OBJECT, "{\"a\":[1,2]}"},
        {"{\"a\":1", false, JSON_NULL, "null"},
        {"{'a':1}", false, JSON_NULL, "null"},
        {"[1,]", false, JSON_NULL, "null"},
        {"alert(1)", false, JSON_NULL, "null"},
        {"1e400", false, JSON_NULL, "null"},
        {"[1e400,-1e+400,1e-400]", true, JSON_ARRAY, "[null,null,0]"},
        {"[1e4-5]", false, JSON_NULL, "null"},
        {"{\"a\":1,\"a\":2}", true, JSON_OBJECT, "{\"a\":2}"},
        {"[\"\\ud800x\",\"\\ud83d\\ude00\"]", true, JSON_ARRAY, "[\"\\ufffdx\",\"?\"]"},
        {"[\"\xff\xfe\"]", true, JSON_ARRAY, "[\"??\"]"},
        {"{\"a\":\"x\ty\x01\nz\r\"}", true, JSON_OBJECT, "{\"a\":\"x\\ty\\u0001\\nz\\r\"}"},
        {"[1,\x01 2]", false, JSON_NULL, "null"},
        {"123456789012345678901234", true, JSON_NUMBER, "1.2345678901234569e+23"},
    };
    for (const ParseCase& c : cases) {
        JsonObject object;
        EXPECT_EQ(object.parse(c.text), c.result) << c.text;
        EXPECT_EQ(object.type_of(""), c.root_type) << c.text;
        EXPECT_EQ(object.to_json(), c.json) << c.text;
    }
}

// "b" stands before "a" in the text and must stay there, so keys are neither sorted nor hashed
// into another order. The vector starts with a stale entry to show that list_keys replaces its
// contents instead of adding to them.
TEST(JsonObject, ParsedObjectKeepsMemberOrder) {
    JsonObject object = parsed("{\"b\":1,\"a\":\"x\"}");
    std::vector<Text> keys{"stale"};
    EXPECT_EQ(object.list_keys(keys), 2);
    EXPECT_EQ(keys, (std::vector<Text>{"b", "a"}));
    EXPECT_EQ(object.to_json(), "{\"b\":1,\"a\":\"x\"}");
    EXPECT_EQ(object.get_text("b"), "1");
    EXPECT_EQ(object.type_of("a"), JSON_STRING);
}

// One row puts the same path to four operations, because they answer differently when the path
// leads nowhere.
struct PathCase {
    const char* path;
    const char* text;  // get_text
    int count;         // count
    int type;          // type_of
    bool has;          // has_member
};

// count tells two kinds of absence apart. It gives -2 when the parent can be read but the last
// step is missing or null, as in "SyncKey.List", and 0 when the parent itself is missing or null,
// as in "Missing.List" or "Nul.x". For values that exist it gives the members of an object, the
// elements of an array, the length of a string, and 0 for a number or boolean. has_member treats a
// null member as absent.
TEST(JsonObject, PathsOfEveryJoin) {
    JsonObject object = parsed(
        "{\"User\":{\"NickName\":\"n\",\"Uin\":2212345678},\"SyncKey\":{\"Count\":2},"
        "\"List\":[{\"Key\":1,\"Val\":0.1},\"s\",null,[7]],\"Nul\":null,\"T\":true,"
        "\"E\":1e15,\"a b\":1,\"3\":\"three\"}");
    // An index may have leading zeros, so "List[003]" is List[3], and one too large for an integer
    // acts like any other index past the end. A number asked for as text turns to an exponent at
    // 1e15, giving "1e+15".
    const PathCase cases[] = {
        {"User.NickName", "n", 1, JSON_STRING, true},
        {"User.Uin", "2212345678", 0, JSON_NUMBER, true},
        {"User", "{\"NickName\":\"n\",\"Uin\":2212345678}", 2, JSON_OBJECT, true},
        {"SyncKey.List", "", -2, JSON_NULL, false},
        {"Missing.List", "", 0, JSON_NULL, false},
        {"Missing.List.Deeper", "", 0, JSON_NULL, false},
        {"Nul", "", -2, JSON_NULL, false},
        {"Nul.x", "", 0, JSON_NULL, false},
        {"T", "true", 0, JSON_BOOLEAN, true},
        {"T.x", "", -2, JSON_NULL, false},
        {"E", "1e+15", 0, JSON_NUMBER, true},
        {"List[0].Key", "1", 0, JSON_NUMBER, true},
        {"List[0].Val", "0.1", 0, JSON_NUMBER, true},
        {"List[1]", "s", 1, JSON_STRING, true},
        {"List[2]", "", -2, JSON_NULL, false},
        {"List[3][0]", "7", 0, JSON_NUMBER, true},
        {"List[003][0]", "7", 0, JSON_NUMBER, true},
        {"List[9]", "", -2, JSON_NULL, false},
        {"List[9].Key", "", 0, JSON_NULL, false},
        {"List[99999999999999999999]", "", -2, JSON_NULL, false},
        {"List", "[{\"Key\":1,\"Val\":0.1},\"s\",null,[7]]", 4, JSON_ARRAY, true},
        // Not paths: every operation gives its empty value.
        {"a b", "", 0, JSON_NULL, false},
        {"3", "", 0, JSON_NULL, false},
        {"User.", "", 0, JSON_NULL, false},
        {"User..NickName", "", 0, JSON_NULL, false},
        {"List[]", "", 0, JSON_NULL, false},
        {"List[-1]", "", 0, JSON_NULL, false},
        {"List[0", "", 0, JSON_NULL, false},
        {"User;x=1", "", 0, JSON_NULL, false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(object.get_text(c.path), c.text) << c.path;
        EXPECT_EQ(object.count(c.path), c.count) << c.path;
        EXPECT_EQ(object.type_of(c.path), c.type) << c.path;
        EXPECT_EQ(object.has_member(c.path), c.has) << c.path;
    }
}

TEST(JsonObject, EmptyAndBracketPathsFollowTheirJoins) {
    JsonObject array = parsed("[\"a\",{\"k\":\"v\"}]");
    // get_text, get_object and count take a path that begins with an index.
    EXPECT_EQ(array.get_text("[0]"), "a");
    // After a leading index the path goes on as usual: [1] selects {"k":"v"} and .k gives "v".
    EXPECT_EQ(array.get_text("[1].k"), "v");
    EXPECT_EQ(array.get_object("[1]").to_json(), "{\"k\":\"v\"}");
    EXPECT_EQ(array.count("[1]"), 1);
    EXPECT_EQ(array.count(""), 2);
    EXPECT_EQ(array.type_of("[0]"), JSON_NULL);
    EXPECT_FALSE(array.has_member("[0]"));
    EXPECT_EQ(array.get_member_json("[0]"), "");
    EXPECT_EQ(array.get_number("[1]"), 0);
    // The empty path is the document only for the root-or-member operations.
    EXPECT_EQ(array.type_of(""), JSON_ARRAY);
    // type_of("") describes the root array, but get_text("") and get_member_json("") stay empty,
    // so neither can be used to read the whole document. to_json does that.
    EXPECT_EQ(array.get_text(""), "");
    EXPECT_EQ(array.get_member_json(""), "");
    // The element calls address the root array by position, which needs no path. Index 5 is past
    // the two elements and gives an empty text, and the last argument true asks for JSON instead
    // of plain text.
    EXPECT_EQ(array.get_element_text(0), "a");
    EXPECT_EQ(array.get_element_text(1, "", true), "{\"k\":\"v\"}");
    EXPECT_EQ(array.get_element_object(1).get_text("k"), "v");
    EXPECT_EQ(array.get_element_text(5), "");
    // Neither the empty path nor a bare index names a member, so both writes leave the array as it
    // was.
    array.set_member("", "x");
    array.set_member("[0]", "x");
    EXPECT_EQ(array.to_json(), "[\"a\",{\"k\":\"v\"}]");
}

// Asking for JSON keeps the quotes, so "x" comes back with them, while objects and arrays are
// written as JSON either way. get_member_json separates a null member, "null", from a missing one,
// "", which get_text cannot do.
TEST(JsonObject, GetTextAsJsonAndGetMemberJson) {
    JsonObject object = parsed("{\"a\":{\"b\":[1,\"x\",null]},\"n\":null}");
    EXPECT_EQ(object.get_text("a", true), "{\"b\":[1,\"x\",null]}");
    EXPECT_EQ(object.get_text("a.b[1]", true), "\"x\"");
    EXPECT_EQ(object.get_member_json("a.b"), "[1,\"x\",null]");
    EXPECT_EQ(object.get_member_json("n"), "null");
    EXPECT_EQ(object.get_member_json("missing"), "");
    EXPECT_EQ(object.get_text("a.b", false), "[1,\"x\",null]");
}

// json holds the name of the member to ask for, not a JSON text.
struct NumberCase {
    const char* json;
    double number;
};

// A string converts only if all of it is a number once the blanks around it are dropped: " 12.5 "
// gives 12.5, but "12abc" gives 0 and not 12. true counts as 1. Since objects, nulls and missing
// members also give 0, a caller cannot tell them from a real zero.
TEST(JsonObject, GetNumberConvertsWhatItCan) {
    JsonObject object = parsed(
        "{\"i\":49,\"f\":-0.25,\"s\":\" 12.5 \",\"e\":\"1e3\",\"w\":\"12abc\",\"t\":true,"
        "\"x\":\"inf\",\"o\":{},\"n\":null}");
    const NumberCase cases[] = {{"i", 49}, {"f", -0.25}, {"s", 12.5}, {"e", 1000}, {"w", 0},
                                {"t", 1},  {"x", 0},     {"o", 0},    {"n", 0},    {"missing", 0}};
    for (const NumberCase& c : cases) EXPECT_EQ(object.get_number(c.json), c.number) << c.json;
}

// json is the whole document after value has been stored under "m" in a new object.
struct SetCase {
    const char* value;
    bool as_json;
    const char* json;
};

// An empty value stored as JSON becomes {}, while stored as text it stays an empty string. Values
// marked as JSON are parsed and never evaluated, so "1+1" is refused like any other bad text and
// no member "m" appears.
TEST(JsonObject, SetMemberStoresTextsOrJson) {
    const SetCase cases[] = {
        {"", true, "{\"m\":{}}"},
        {"", false, "{\"m\":\"\"}"},
        {"it's \"x\" \\ \r\n", false, "{\"m\":\"it's \\\"x\\\" \\\\ \\r\\n\"}"},
        {"[1,{\"a\":\"b\"}]", true, "{\"m\":[1,{\"a\":\"b\"}]}"},
        {"{\"a\":1}", false, "{\"m\":\"{\\\"a\\\":1}\"}"},
        {"alert(1)", true, "{}"},
        {"{\"a\":", true, "{}"},
        {"1+1", true, "{}"},
    };
    for (const SetCase& c : cases) {
        JsonObject object;
        object.set_member("m", c.value, c.as_json);
        EXPECT_EQ(object.to_json(), c.json) << c.value;
    }
}

// A setter creates the last member of its path but never the parents, which is why "b" must be set
// to {} before "b.c" can be stored.
TEST(JsonObject, SettersChangeInPlaceAndKeepOrder) {
    JsonObject object;
    object.set_member("a", "1");
    object.set_member("b", "{}", true);
    object.set_member("b.c", "2");
    object.set_member("a", "3");          // replaced where it stands
    object.set_member("missing.c", "4");  // no parent: nothing happens
    object.set_member("a.x", "5");        // parent is a string: nothing happens
    object.set_member_expr("u", "");      // undefined: not written
    object.set_member_expr("v", "[true]");
    EXPECT_EQ(object.to_json(), "{\"a\":\"3\",\"b\":{\"c\":\"2\"},\"v\":[true]}");
    std::vector<Text> keys;
    // Four keys although to_json shows three members: "u" was set to undefined, so it is listed as
    // a key but not written, and has_member denies it.
    EXPECT_EQ(object.list_keys(keys), 4);
    EXPECT_FALSE(object.has_member("u"));
    object.delete_member("b.c");
    // Deleting along a path that does not exist changes nothing.
    object.delete_member("nothing.here");
    EXPECT_EQ(object.to_json(), "{\"a\":\"3\",\"b\":{},\"v\":[true]}");
}

// Numbers are cut to thirteen significant digits on the way in: 1234567890123456 keeps
// 1234567890123 and has its last three digits replaced by zeros. A ten-digit Uin fits and stays
// exact.
TEST(JsonObject, SetNumberKeepsThirteenDigits) {
    JsonObject object;
    object.set_number("Uin", 2212345678);
    object.set_number("Big", 1234567890123456);
    object.set_number("Frac", 0.1);
    object.set_number("Neg", -1728123456);
    // JSON has no infinity, and the member is missing from the document below instead of being
    // written as null.
    object.set_number("Inf", 1.0 / 0.0);
    EXPECT_EQ(object.to_json(),
              "{\"Uin\":2212345678,\"Big\":1234567890123000,\"Frac\":0.1,\"Neg\":-1728123456}");
    EXPECT_EQ(object.get_text("Uin"), "2212345678");
    // The same stored number has two spellings: to_json writes 1234567890123000, get_text an
    // exponent. Code that compares texts must take both from the same call.
    EXPECT_EQ(object.get_text("Big"), "1.234567890123e+15");
}

// Plain digits run from 0.000001 up to just below 1e21, and an exponent is used outside that
// range. Digits are the shortest that read back as the same double, padded with zeros:
// 18446744073709551615 rounds to 2 to the power 64 and is written 18446744073709552000. Negative
// zero loses its sign.
TEST(JsonObject, NumbersAreWrittenAsEcmaScriptDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"1e21", "1e+21"},
        {"999999999999999900000", "999999999999999900000"},
        {"1e-7", "1e-7"},
        {"0.000001", "0.000001"},
        {"1.5e-6", "0.0000015"},
        {"-0", "0"},
        {"100", "100"},
        {"0.1", "0.1"},
        {"-2.5e-10", "-2.5e-10"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"5e-324", "5e-324"},
        {"123.456", "123.456"},
        {"18446744073709551615", "18446744073709552000"},
        {"-9223372036854775808", "-9223372036854776000"},
    };
    for (const auto& [in, out] : cases) {
        JsonObject object;
        object.set_root(in, true);
        EXPECT_EQ(object.to_json(), out) << in;
    }
}

TEST(JsonObject, StringsAreEscapedAsStringifyDoes) {
    JsonObject object;
    object.parse(
        "[\"\\b\\t\\n\\f\\r\\\"\\\\/\",\"\\u0001\\u001f\\u007f\\u00ad\\u0600\\u200c\\u2028"
        "\\u2060\\ufeff\\ufff0\\u0000\",\"\\u4e2d\\u00e9\"]");
    EXPECT_EQ(object.to_json(),
              "[\"\\b\\t\\n\\f\\r\\\"\\\\/\",\"\\u0001\\u001f\\u007f\\u00ad\\u0600\\u200c"
              "\\u2028\\u2060\\ufeff\\ufff0\\u0000\"," +
                  gbk("\"中é\"]"));
}

// Paths and key lists are GBK as well as values, so a member with a Chinese name is found only
// when the path is in the same encoding.
TEST(JsonObject, TextsInAndOutAreGbk) {
    JsonObject object;
    ASSERT_TRUE(object.parse(gbk("{\"用户\":{\"名字\":\"张三\"},\"e\":\"\\ud83d\\ude00\"}")));
    EXPECT_EQ(object.get_text(gbk("用户.名字")), gbk("张三"));
    EXPECT_EQ(object.get_text("e"), "?");
    std::vector<Text> keys;
    object.list_keys(keys);
    EXPECT_EQ(keys.front(), gbk("用户"));
    object.set_member("Nick", gbk("微信"));
    EXPECT_EQ(object.get_text("Nick"), gbk("微信"));
    EXPECT_EQ(object.get_member_json("Nick"), gbk("\"微信\""));
}

// A target that is not an array is replaced by one, so the object under "o" loses its member k and
// becomes ["x"]. A missing last member is created, a missing parent is not.
TEST(JsonObject, PushMakesAnArray) {
    JsonObject object = parsed("{\"o\":{\"k\":1},\"a\":[1]}");
    object.push("x", "o");
    object.push("{\"y\":2}", "a", true);
    object.push("new", "n");
    object.push("", "e", true);          // nothing pushed, but an array now
    object.push("bad json", "a", true);  // not JSON: nothing changes
    object.push("z", "missing.deeper");
    EXPECT_EQ(object.to_json(), "{\"o\":[\"x\"],\"a\":[1,{\"y\":2}],\"n\":[\"new\"],\"e\":[]}");
    JsonObject root;
    // Without a path the push goes to the root, and the initial {} is replaced by an array.
    root.push("r");
    EXPECT_EQ(root.to_json(), "[\"r\"]");
}

TEST(JsonObject, ElementsOfTheDocumentItself) {
    JsonObject array = parsed("[\"a\",\"b\",\"c\"]");
    array.remove_element(1);
    EXPECT_EQ(array.to_json(), "[\"a\",\"c\"]");
    array.reset_as(3);
    EXPECT_EQ(array.to_json(), "[\"a\",\"c\"]");
    // A negative index counts from the end here, so -1 removes "c", while 7 is past the end and
    // removes nothing. set_element does not share this rule and ignores -1.
    array.remove_element(-1);
    array.remove_element(7);
    EXPECT_EQ(array.to_json(), "[\"a\"]");
    array.set_element(0, "{\"k\":1}", true);
    // Writing index 3 of a one-element array leaves holes at 1 and 2. They count as elements and
    // are written as null, giving a count of 4.
    array.set_element(3, "d");
    array.set_element(1000000, "far");  // refused: would fill a million holes
    array.set_element(-1, "neg");
    array.set_element(1, "not json", true);
    EXPECT_EQ(array.to_json(), "[{\"k\":1},null,null,\"d\"]");
    EXPECT_EQ(array.count(""), 4);

    JsonObject object;
    // On an object the index becomes a member name, so 2 is stored under "2" and no array is made.
    // Removing an element from an object does nothing.
    object.set_element(2, "two");
    EXPECT_EQ(object.to_json(), "{\"2\":\"two\"}");
    object.remove_element(0);
    EXPECT_EQ(object.to_json(), "{\"2\":\"two\"}");
    object.reset_as(JSON_ARRAY);
    EXPECT_EQ(object.to_json(), "[]");
    // Resetting to JSON_NULL gives an empty object, not a null document.
    object.reset_as(JSON_NULL);
    EXPECT_EQ(object.to_json(), "{}");
}

// Without the flag the value is stored as a string, quotes and all. An empty or broken JSON value
// leaves the former root in place, unlike parse, which gives up the old document even when it
// fails.
TEST(JsonObject, SetRootAndClear) {
    JsonObject object;
    object.set_root("text 'q'");
    EXPECT_EQ(object.to_json(), "\"text 'q'\"");
    object.set_root("[1,2]", true);
    EXPECT_EQ(object.to_json(), "[1,2]");
    object.set_root("", true);
    object.set_root("{", true);
    EXPECT_EQ(object.to_json(), "[1,2]");
    object.clear();
    EXPECT_EQ(object.to_json(), "{}");
}

// get_object hands out a separate document, so a change to the user must be written back to reach
// the parent. For a missing member the result has a null root and gives "" as JSON, not {}. An
// element lookup on something that is not an array ends the same way.
TEST(JsonObject, GetObjectIsIndependent) {
    JsonObject object = parsed("{\"User\":{\"Name\":\"n\"}}");
    JsonObject user = object.get_object("User");
    user.set_member("Name", "changed");
    EXPECT_EQ(object.get_text("User.Name"), "n");
    EXPECT_EQ(user.to_json(), "{\"Name\":\"changed\"}");
    JsonObject missing = object.get_object("Nobody");
    EXPECT_EQ(missing.to_json(), "");
    EXPECT_EQ(missing.type_of(""), JSON_NULL);
    EXPECT_EQ(object.get_element_object(0, "User").to_json(), "");
}

// copy gives a second handle to the same document, so a member set through other shows in object.
// A parse gives its own side a new document and ends the sharing; from then on changes on either
// side stay there.
TEST(JsonObject, CopySharesUntilOneSideParses) {
    JsonObject object;
    JsonObject other = object.copy();
    other.set_member("a", "1");
    EXPECT_EQ(object.to_json(), "{\"a\":\"1\"}");
    other.parse("[2]");
    EXPECT_EQ(object.to_json(), "{\"a\":\"1\"}");
    EXPECT_EQ(other.to_json(), "[2]");
    object.set_member("b", "2");
    EXPECT_EQ(other.to_json(), "[2]");
}

// After destroy each call is harmless but has no effect, and even parse refuses until set_up has
// made a new empty document.
TEST(JsonObject, DestroyedObjectGivesEmptyValues) {
    JsonObject object = parsed("{\"a\":1}");
    object.destroy();
    EXPECT_EQ(object.to_json(), "");
    EXPECT_EQ(object.get_text("a"), "");
    EXPECT_EQ(object.count(""), 0);
    EXPECT_FALSE(object.parse("{}"));
    object.set_member("a", "x");
    EXPECT_EQ(object.to_json(), "");
    object.set_up();
    EXPECT_EQ(object.to_json(), "{}");
}

// Arrays and strings list their positions as keys, so "xy" gives "0" and "1"; numbers and missing
// paths give none. A key with a comma stays one key, and the empty key is listed too.
TEST(JsonObject, ListKeysOfEveryKind) {
    JsonObject object = parsed("{\"o\":{\"a,b\":1,\"\":2},\"a\":[5,6],\"s\":\"xy\",\"n\":3}");
    const std::pair<const char*, std::vector<Text>> cases[] = {
        {"o", {"a,b", ""}}, {"a", {"0", "1"}}, {"s", {"0", "1"}},
        {"n", {}},          {"missing", {}},   {"missing.x", {}},
    };
    for (const auto& [path, expected] : cases) {
        std::vector<Text> keys{"stale"};
        EXPECT_EQ(object.list_keys(keys, path), static_cast<int>(expected.size())) << path;
        EXPECT_EQ(keys, expected) << path;
    }
}

// The sync request body, built the way the session builds it.
TEST(JsonObject, SyncBodyShape) {
    const Text sync_key = "1_100|2_200";
    JsonObject a, b, c, d;
    a.set_number("Uin", 2212345678);
    a.set_member("Sid", "sid'x");
    a.set_member("Skey", "@crypt_1");
    a.set_member("DeviceID", "e123456789012345");
    // The finished part goes in as JSON text and is parsed again, so b holds its own copy and a
    // can be cleared and reused for the sync key. Without the true it would be stored as one long
    // string.
    b.set_member("BaseRequest", a.to_json(), true);
    a.clear();
    a.set_number("Count", 2);
    c.reset_as(JSON_ARRAY);
    const std::pair<double, double> pieces[] = {{1, 100}, {2, 200}};
    int k = 0;
    for (const auto& [key, val] : pieces) {
        // d is reused for each pair, so it is emptied first. k always equals the length of c,
        // which makes set_element append without leaving holes.
        d.clear();
        d.set_number("Key", key);
        d.set_number("Val", val);
        c.set_element(k++, d.to_json(), true);
    }
    a.set_member("List", c.to_json(), true);
    b.set_member("SyncKey", a.to_json(), true);
    b.set_number("rr", -1728123456);
    EXPECT_EQ(b.get_member_json("SyncKey"),
              "{\"Count\":2,\"List\":[{\"Key\":1,\"Val\":100},{\"Key\":2,\"Val\":200}]}");
    EXPECT_EQ(b.to_json(),
              "{\"BaseRequest\":{\"Uin\":2212345678,\"Sid\":\"sid'x\",\"Skey\":\"@crypt_1\","
              "\"DeviceID\":\"e123456789012345\"},\"SyncKey\":{\"Count\":2,\"List\":[{\"Key\":1,"
              "\"Val\":100},{\"Key\":2,\"Val\":200}]},\"rr\":-1728123456}");

    // An empty sync key gives a count of 0 and an empty list.
    JsonObject empty_list;
    empty_list.reset_as(JSON_ARRAY);
    a.clear();
    a.set_number("Count", 0);
    a.set_member("List", empty_list.to_json(), true);
    EXPECT_EQ(a.to_json(), "{\"Count\":0,\"List\":[]}");
}

// The sync key read back from a reply, as the session reads it.
TEST(JsonObject, SyncKeyFromReply) {
    JsonObject reply = parsed(
        "{\"BaseResponse\":{\"Ret\":0},\"AddMsgList\":[{\"MsgType\":49,\"Content\":\"&lt;x\"}],"
        "\"SyncKey\":{\"Count\":2,\"List\":[{\"Key\":1,\"Val\":651234567},{\"Key\":1000,"
        "\"Val\":1489393629}]}}");
    Text key;
    // When the list is missing, count gives 0 or -2, and the loop then does not run and leaves the
    // key empty. Each pair adds "Key_Val|", so the result ends with a bar.
    for (int i = 0; i < reply.count("SyncKey.List"); ++i)
        key += reply.get_text("SyncKey.List[" + std::to_string(i) + "].Key") + "_" +
               reply.get_text("SyncKey.List[" + std::to_string(i) + "].Val") + "|";
    EXPECT_EQ(key, "1_651234567|1000_1489393629|");
    EXPECT_EQ(reply.count("AddMsgList"), 1);
    EXPECT_EQ(reply.get_text("AddMsgList[0].MsgType"), "49");
    // Entities inside the content are not decoded by the JSON reader.
    EXPECT_EQ(reply.get_text("AddMsgList[0].Content"), "&lt;x");
}

// UTF-8 read as it came keeps only the members the filter accepts, and mends what the
// text reader mends (broken UTF-8 inside a string).
TEST(JsonObject, Utf8ReadKeepsOnlyTheMembersAsked) {
    const std::string text =
        "{\"Keep\":{\"a\":[1,2]},\"Drop\":[{\"x\":1}],\"List\":[{\"Name\":\"\xE5\xBA\x97\","
        "\"Members\":[1,2,3]},{\"Name\":\"\xFF\"}]}";
    JsonObject reply;
    EXPECT_TRUE(
        reply.parse_utf8(text, [](const std::string& top, int depth, const std::string& key) {
            // The filter returns true to keep a member. Depth counts arrays as well as objects:
            // List is at depth 1, its elements at 2 and their members at 3, so "Members" is
            // dropped only there and only under List.
            if (depth == 1) return key != "Drop";
            return !(top == "List" && depth == 3 && key == "Members");
        }));
    EXPECT_EQ(reply.count("Keep.a"), 2);
    EXPECT_FALSE(reply.has_member("Drop"));
    EXPECT_EQ(reply.get_text("List[0].Name"), "\xB5\xEA");  // 店
    EXPECT_FALSE(reply.has_member("List[0].Members"));
    EXPECT_FALSE(reply.get_text("List[1].Name").empty());  // mended, not lost
    // Without a filter the same text keeps everything, and the second parse replaces the filtered
    // document.
    EXPECT_TRUE(reply.parse_utf8(text));
    EXPECT_EQ(reply.count("List[0].Members"), 3);
    EXPECT_FALSE(reply.parse_utf8("not json"));
}

// A depth of 2 gives [[]], so the innermost array is empty and counts as a level.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A depth of 2 gives {"a":{"a":1}}. Each level adds six characters, and the 1 in the middle is not
// a level.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

// The limit itself is still allowed; the next test starts one level above it.
TEST(JsonObject, NestingUpToTheLimitReads) {
    JsonObject nested;
    const std::string arrays = nested_arrays(MAX_JSON_DEPTH);
    EXPECT_TRUE(nested.parse(arrays));
    EXPECT_EQ(nested.to_json(), arrays);
    EXPECT_EQ(nested.get_object("[0]").count(""), 1);
    const std::string objects = nested_objects(MAX_JSON_DEPTH);
    EXPECT_TRUE(nested.parse(objects));
    // Three steps down remove three wrappers of six characters each, hence 18 less than the whole
    // text.
    EXPECT_EQ(nested.get_text("a.a.a", true).size(), objects.size() - 18);
    // Brackets inside strings do not nest.
    EXPECT_TRUE(nested.parse("[\"" + std::string(100000, '[') + "\\\"\"]"));
}

// Past the limit a text is no JSON at all, wherever the deep value sits: a deep value inside
// a member list that grows after it used to be copied recursively until the stack ran out.
TEST(JsonObject, NestingPastTheLimitIsNotJson) {
    const std::string deep = nested_arrays(60000);
    const std::string cases[] = {
        nested_arrays(MAX_JSON_DEPTH + 1),
        nested_objects(MAX_JSON_DEPTH + 1),
        deep,
        "{\"AddMsgList\":[{\"MsgType\":49,\"Content\":" + deep + ",\"FromUserName\":\"@x\"}]}",
        "{\"a\":\"\x01\",\"b\":" + deep + ",\"c\":1}",  // the mended second reading too
        std::string(100000, '['),
    };
    for (const std::string& text : cases) {
        JsonObject reply;
        // Prints only the first 40 characters, as some of these texts are over a hundred thousand
        // long.
        EXPECT_FALSE(reply.parse(text)) << text.substr(0, 40);
        EXPECT_EQ(reply.type_of(""), JSON_NULL);
        EXPECT_EQ(reply.count("AddMsgList"), 0);
    }
}

// Ten megabytes in one string must come back whole, and a long string that is never closed must
// fail and not be taken as far as it goes.
TEST(JsonObject, HugeTexts) {
    const std::string big(10 * 1024 * 1024, 'x');
    JsonObject huge;
    ASSERT_TRUE(huge.parse("{\"Content\":\"" + big + "\"}"));
    EXPECT_EQ(huge.get_text("Content").size(), big.size());
    EXPECT_FALSE(huge.parse("{\"Content\":\"" + big.substr(0, 1 << 20)));
}

// Such keys survive parsing, counting and writing, but paths cannot reach them: "a.b" is read as
// member b of a, which does not exist, and not as the key with a dot.
TEST(JsonObject, KeysThatAreNotIdentifiers) {
    JsonObject odd_keys = parsed("{\"a b\":1,\"1x\":2,\"\":3,\"a.b\":4,\"\\u0000\":5}");
    EXPECT_EQ(odd_keys.count(""), 5);
    EXPECT_EQ(odd_keys.get_text("a.b"), "");
    EXPECT_EQ(odd_keys.to_json(), "{\"a b\":1,\"1x\":2,\"\":3,\"a.b\":4,\"\\u0000\":5}");
}

}  // namespace
}  // namespace lanhe
