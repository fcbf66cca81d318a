/*
 * Runs each text through two functions with different rules: mark_control_characters puts a mark
 * in place of a control character, while shown_line_text drops it and also drops invisible Unicode
 * characters that the log keeps. One table holds both expected results side by side.
 */
#include "text/control_characters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lanhe {
namespace {

// A std::string, so that + can join it to the literals in the cases below.
const std::string MARK(CONTROL_MARK);

struct ControlCase {
    const char* name;
    std::string text;
    std::string marked;  // for the log
    std::string shown;   // in one line of the window
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it instead of
// dumping the object's bytes.
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << c.name;
}

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, AreMarkedInTheLogAndRemovedFromTheWindow) {
    const ControlCase& c = GetParam();
    EXPECT_EQ(mark_control_characters(c.text), c.marked);
    EXPECT_EQ(shown_line_text(c.text), c.shown);
}

// A C1 control is two bytes in UTF-8 (C2 80 to C2 9F) but gets one mark; C2 A0, just past the
// range, stays. Tab stays as well, while CR and LF are marked one by one. Literals are split after
// escapes such as \x7f because a following "b" would be read as another hex digit. The text with a
// NUL passes its length, 6, or it would end at "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharacters,
    testing::Values(
        ControlCase{"PlainTextStays", "收款 12.50 元\t留言", "收款 12.50 元\t留言",
                    "收款 12.50 元\t留言"},
        ControlCase{"EscapeSequence", "a\x1b[2J\x1b]0;title\x07z",
                    "a" + MARK + "[2J" + MARK + "]0;title" + MARK + "z", "a[2J]0;titlez"},
        ControlCase{"NulBellAndLineBreaks", std::string("x\0y\a\r\n", 6),
                    "x" + MARK + "y" + MARK + MARK + MARK, "xy"},
        ControlCase{"Del",
                    "a\x7f"
                    "b",
                    "a" + MARK + "b", "ab"},
        ControlCase{"C1FirstAndLast",
                    "a\xC2\x80"
                    "b\xC2\x9B"
                    "c",
                    "a" + MARK + "b" + MARK + "c", "abc"},
        ControlCase{"LettersBesideC1Stay", "\xC2\xA0\xC3\x80", "\xC2\xA0\xC3\x80",
                    "\xC2\xA0\xC3\x80"},
        ControlCase{"RightToLeftOverrideIsOnlyHiddenInTheWindow", "abc\u202Egpj.exe",
                    "abc\u202Egpj.exe", "abcgpj.exe"},
        ControlCase{"EveryDirectionMark", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069ok",
                    "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069ok", "ok"},
        ControlCase{"ZeroWidthAndSeparators", "1\u200B2\u200C3\u200D4\u20605\uFEFF6\u20287\u2029",
                    "1\u200B2\u200C3\u200D4\u20605\uFEFF6\u20287\u2029", "1234567"},
        ControlCase{"NeighboursOfTheHiddenStay", "\u200A\u200E\u2030\u2065\u206A",
                    "\u200A\u200E\u2030\u2065\u206A", "\u200A\u200E\u2030\u2065\u206A"},
        ControlCase{"BrokenBytesStay",
                    "\xC2"
                    "a\xE2\x80"
                    "\xFF",
                    "\xC2"
                    "a\xE2\x80\xFF",
                    "\xC2"
                    "a\xE2\x80\xFF"},
        ControlCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanhe
