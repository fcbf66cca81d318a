/*
 * Tests helpers that cut, trim, compare, search and replace GBK text, where a character takes one
 * or two bytes and the second byte can look like an ASCII letter or bracket. The functions
 * therefore have to step by whole characters; a plain byte search could find a marker inside a
 * character or change half of one. text_between cuts the value between two markers, and
 * header_name and header_value split a line at its first colon. What cannot be found gives empty
 * text, or npos from find_text.
 */
#include "text/reply_text.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace lanhe {
namespace {

struct BetweenCase {
    // Becomes the end of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    Text text;
    Text left;
    Text right;
    // Counts from 1: in \"(1)(2)\" a start of 2 is already past the first bracket, so the value is
    // 2.
    std::size_t start;
    bool ignore_case;
    Text expected;
};

class TextBetween : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetween, CutsTheValue) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected);
}

// #引号 in a marker stands for a double quote, also when other characters surround it. The right
// marker is looked for only after the left one, so the leading ] of \"]x[y]z]\" is passed over and
// y is cut. A missing or empty marker gives the same empty text as an empty value; a caller cannot
// tell them apart by the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetween,
    testing::Values(BetweenCase{"QuoteWord", "a\"b\"c", gbk("#引号"), gbk("#引号"), 1, false, "b"},
                    BetweenCase{"QuoteWordInsideMarker", "k=\"v\";", gbk("k=#引号"), gbk("#引号;"),
                                1, false, "v"},
                    BetweenCase{"MissingRight", "a\"bc", "\"", "\"", 1, false, ""},
                    BetweenCase{"MissingLeft", "abc", "x", "c", 1, false, ""},
                    BetweenCase{"EmptyMarker", "abc", "", "c", 1, false, ""},
                    BetweenCase{"FirstLeftNextRight", "<a>1</a><a>2</a>", "<a>", "</a>", 1, false,
                                "1"},
                    BetweenCase{"RightOnlyAfterLeft", "]x[y]z]", "[", "]", 1, false, "y"},
                    BetweenCase{"EmptyValue", "ab", "a", "b", 1, false, ""},
                    BetweenCase{"CaseSensitiveByDefault", "KEY=1;", "key=", ";", 1, false, ""},
                    BetweenCase{"IgnoringCase", "KEY=1;", "key=", ";", 1, true, "1"},
                    BetweenCase{"StartPosition", "(1)(2)", "(", ")", 2, false, "2"},
                    BetweenCase{"StartBeyondTheEnd", "(1)", "(", ")", 9, false, ""},
                    BetweenCase{"ChineseMarkers", gbk("金额￥12.50元"), gbk("￥"), gbk("元"), 1,
                                false, "12.50"}),
    [](const auto& info) { return info.param.name; });

TEST(TextBetween, TrailByteMatchesNoMarker) {
    // In "\x8A[" the "[" is the second byte of one character, so the first "[" is later.
    EXPECT_EQ(text_between("\x8A[x[v]", "[", "]"), "v");
    EXPECT_EQ(text_between("\x8A"
                           "A-a-",
                           "a", "-", 1, true),
              "");
}

struct HeaderCase {
    Text line;
    Text name;
    Text value;
};

TEST(HeaderLine, SplitsAtTheFirstColon) {
    const HeaderCase cases[] = {
        {"Content-Type: text/html", "Content-Type", "text/html"},
        {"  Host :  a:8080  ", "Host", "a:8080"},
        {"NoColon", "", ""},
        {":", "", ""},
        {gbk("X:\u3000值\u3000"), "X", gbk("值")},
        {"", "", ""},
    };
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(header_name(c.line), c.name) << c.line;
        EXPECT_EQ(header_value(c.line), c.value) << c.line;
    }
}

TEST(TextHelpers, SpacesOfBothKindsAreTrimmedAndRemoved) {
    EXPECT_EQ(trim_spaces(gbk("\u3000 a b\u3000 ")), "a b");
    // Unlike trim_spaces, this takes out the spaces between the letters as well.
    EXPECT_EQ(remove_spaces(gbk("\u3000a b\u3000c")), "abc");
    // A1 A1 across two characters is no full-width space: 〈 is A1 B4, 」 is A1 B9.
    EXPECT_EQ(remove_spaces("\xB0\xA1\xA1\xB4"), "\xB0\xA1\xA1\xB4");
    EXPECT_EQ(trim_spaces("   "), "");
    EXPECT_EQ(trim_spaces(""), "");
}

TEST(TextHelpers, BlanksAreOnlySpacesAndTabs) {
    EXPECT_EQ(trim_blanks(" \t a b \t "), "a b");
    // The full-width space, bytes A1 A1, and the carriage return both stay; trim_spaces is the one
    // that takes off full-width spaces.
    EXPECT_EQ(trim_blanks("\xA1\xA1x\r"), "\xA1\xA1x\r");
    EXPECT_EQ(trim_blanks(" \t "), "");
}

TEST(TextHelpers, CaseIsIgnoredOnlyInSingleByteLetters) {
    EXPECT_TRUE(equal_ignoring_case("Hosts", "hOSTS"));
    EXPECT_TRUE(equal_ignoring_case("", ""));
    EXPECT_TRUE(equal_ignoring_case(gbk("设置A"), gbk("设置a")));
    EXPECT_FALSE(equal_ignoring_case("ab", "abc"));
    // The trail byte of a double-byte character looks like a letter but is no letter.
    EXPECT_FALSE(
        equal_ignoring_case("\x81"
                            "A",
                            "\x81"
                            "a"));
    EXPECT_TRUE(
        equal_ignoring_case("\x81"
                            "A",
                            "\x81"
                            "A"));
}

TEST(TextHelpers, FindAndReplaceStepOverDoubleByteCharacters) {
    // Offsets count bytes from 0: the double-byte character fills 2 and 3, so c is at 4.
    EXPECT_EQ(find_text("ab\xD6\xD0"
                        "c",
                        "c"),
              4u);
    EXPECT_EQ(find_text("\xB0\xA1\xA1\xB4", "\xA1\xA1"), std::string::npos);
    // An empty search text counts as not found, rather than as found at 0.
    EXPECT_EQ(find_text("abc", ""), std::string::npos);
    EXPECT_EQ(find_text("\xD6\xD0\xD6"
                        "1",
                        "\xD6"),
              2u);  // not the first half of 中
    EXPECT_EQ(find_text("\xD6\xD0\xD6"
                        "1",
                        "\xD6", 0, true),
              2u);
    EXPECT_EQ(find_text("xSet-COOKIE", "set-cookie", 0, true), 1u);
    EXPECT_EQ(replace_text("aXbxc", "x", "--", true), "a--b--c");
    // The search goes on after the replaced part: the first two letters become b and the single a
    // left over stays.
    EXPECT_EQ(replace_text("aaa", "aa", "b"), "ba");
    // The C is the second byte of a character here, and lowering it would make a different
    // character.
    EXPECT_EQ(to_lower_text("AB\x8A"
                            "C"),
              "ab\x8A"
              "C");
}

TEST(TextHelpers, LongTextsAreSearchedQuickly) {
    // The marker stands behind 10 MiB of text, or is missing, so the whole text has to be walked.
    // No time is asserted; a search whose cost grows much faster than the length would show as a
    // test that hardly ends.
    const Text huge(10 * 1024 * 1024, 'a');
    EXPECT_EQ(text_between(huge + "<x>", "<", ">"), "x");
    EXPECT_EQ(text_between(huge, "a", "b"), "");
    // The first letter fits at each position and the second never does, so each attempt gets past
    // its first comparison.
    EXPECT_EQ(find_text(huge, "AB", 0, true), std::string::npos);
}

}  // namespace
}  // namespace lanhe
