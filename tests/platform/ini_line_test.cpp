#include "platform/ini_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lanhe {
namespace {

// What one line reads as: a section name, a key and its value, or neither.
struct LineCase {
    const char* line;
    std::optional<std::string> section;
    std::optional<std::string> key;
    std::string value;
};

TEST(IniLine, ReadsSectionsAndKeysAlike) {
    const LineCase cases[] = {
        {"[hosts]", "hosts", std::nullopt, ""},
        {" \t[ hosts ] ", "hosts", std::nullopt, ""},
        {"[a]b]", "a]b", std::nullopt, ""},
        {"[open", "open", std::nullopt, ""},  // a header without its "]" still names one
        {"[x=1]", "x=1", std::nullopt, ""},   // a header, not a key
        {"key=value", std::nullopt, "key", "value"},
        {" key \t=\t value  ", std::nullopt, "key", "value"},
        {"k=a=b", std::nullopt, "k", "a=b"},
        {"=v", std::nullopt, "", "v"},
        {"k=", std::nullopt, "k", ""},
        {"no equals sign", std::nullopt, std::nullopt, ""},
        {"", std::nullopt, std::nullopt, ""},
    };
    for (const LineCase& c : cases) {
        const auto section = ini_section_name(c.line);
        EXPECT_EQ(section ? std::optional<std::string>(*section) : std::nullopt, c.section)
            << c.line;
        const auto entry = ini_key_line(c.line);
        EXPECT_EQ(entry ? std::optional<std::string>(entry->key) : std::nullopt, c.key) << c.line;
        if (entry) {
            EXPECT_EQ(entry->value, c.value) << c.line;
        }
    }
}

// A configuration comment starts at ";" or "#" at the start or after a blank, never inside a
// value; profile files know no such comments (ini_key_line keeps the value whole).
TEST(IniLine, ConfigurationCommentsStartAfterABlank) {
    const struct {
        const char* line;
        const char* kept;
    } cases[] = {
        {"key = value ; note", "key = value"},
        {"key = value\t# note", "key = value"},
        {"key =   ; only a note", "key ="},
        {"key = pass#word;x", "key = pass#word;x"},
        {"key = a ;b ;c", "key = a"},
        {"; a whole line", ""},
        {"  # indented", ""},
        {"[hosts]   ; the web hosts", "[hosts]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(without_comment(c.line), c.kept) << c.line;
    EXPECT_EQ(ini_key_line("key = value ; note")->value, "value ; note");
}

}  // namespace
}  // namespace lanhe
