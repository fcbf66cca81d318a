/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 and the URL encoder built on GBK text,
 * mostly as tables of input and expected output. A recurring rule is that a zero byte or unit ends
 * the text, and that what cannot be converted becomes "?" while its neighbours survive. The last
 * test repeats broken sequences over megabytes to show that conversion does not stop at them.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lanhe {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

struct UrlCase {
    const char* name;
    Text text;
    // When false, letters are escaped as well: "AB" gives "%41%42".
    bool keep_unreserved;
    // The text itself is GBK either way; true converts it to UTF-8 before escaping, so D6 D0 gives
    // %E4%B8%AD instead of %D6%D0.
    bool as_utf8;
    Text expected;
};

class UrlEncode : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlEncode, EncodesAsExpected) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(url_encode(c.text, c.keep_unreserved, c.as_utf8), c.expected);
}

// Even with keep_unreserved the characters _, ~ and * are escaped, while - and . are kept. This
// differs from the unreserved set of RFC 3986, which includes _ and ~, so a standard encoder
// cannot simply take this one's place. Control bytes keep their leading zero, as in %0A.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncode,
    testing::Values(UrlCase{"EmptyPlain", "", false, false, ""},
                    UrlCase{"EmptyAllOptions", "", true, true, ""},
                    UrlCase{"LettersEscapedByDefault", "AB", false, false, "%41%42"},
                    UrlCase{"UnreservedKept", "a-b.9/x_y", true, false, "a-b.9%2Fx%5Fy"},
                    UrlCase{"SpaceNeverPlus", "a b", true, false, "a%20b"},
                    UrlCase{"AlwaysEscaped", "~*Z", true, false, "%7E%2AZ"},
                    UrlCase{"GbkBytes", "\xD6\xD0", false, false, "%D6%D0"},
                    UrlCase{"Utf8Bytes", "\xD6\xD0", false, true, "%E4%B8%AD"},
                    UrlCase{"Utf8KeepsUnreserved", "x\xD6\xD0", true, true, "x%E4%B8%AD"},
                    UrlCase{"TwoUpperCaseDigits", "\n\xAB", false, false, "%0A%AB"},
                    UrlCase{"EndsAtZeroByte", std::string("a\0b", 3), true, false, "a"}),
    [](const auto& info) { return info.param.name; });

TEST(GbkToUtf8, ConvertsThroughTheCodePage) {
    EXPECT_EQ(gbk_to_utf8(""), "");
    // 80 is a character of its own here, the euro sign, and not the lead of a pair.
    EXPECT_EQ(gbk_to_utf8("a\xD6\xD0\x80"), "a\xE4\xB8\xAD\xE2\x82\xAC");
}

struct BrokenGbkCase {
    const char* name;
    Text gbk;
    Text utf8;
};

class BrokenGbk : public testing::TestWithParam<BrokenGbkCase> {};

// A broken character becomes "?" and never takes the character after it along.
TEST_P(BrokenGbk, BecomesQuestionMarks) {
    const BrokenGbkCase& c = GetParam();
    EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8);
    Bytes utf16;
    // Widens each byte of the expected UTF-8 to a UTF-16 unit with a zero high byte. This holds
    // for ASCII alone, so a new case must not expect other characters.
    for (const char ch : c.utf8) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(ch), 0});
    utf16.insert(utf16.end(), {0, 0});
    EXPECT_EQ(gbk_to_utf16(c.gbk), utf16);
}

// What decides is whether the second byte could be a trail. "1" (31) and 7F cannot, so the lead
// alone becomes "?" and they are read again as themselves. AA A1 is a well-formed pair without a
// character, so both bytes together give one "?".
INSTANTIATE_TEST_SUITE_P(Cases, BrokenGbk,
                         testing::Values(BrokenGbkCase{"LeadByteAtTheEnd", "ab\xD6", "ab?"},
                                         BrokenGbkCase{"LeadByteBeforeDigit",
                                                       "\xD6"
                                                       "1",
                                                       "?1"},
                                         BrokenGbkCase{"LeadByteBeforeTrailGap",
                                                       "\x81\x7F"
                                                       "b",
                                                       "?\x7F"
                                                       "b"},
                                         BrokenGbkCase{"ByteFF",
                                                       "\xFF"
                                                       "x",
                                                       "?x"},
                                         BrokenGbkCase{"UserDefinedArea",
                                                       "\xAA\xA1"
                                                       "z",
                                                       "?z"}),
                         [](const auto& info) { return info.param.name; });

struct Utf8Case {
    const char* name;
    std::string utf8;
    Text gbk;
};

class Utf8ToGbk : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToGbk, ConvertsAndReplaces) {
    const Utf8Case& c = GetParam();
    // The overload for bytes and the one for std::string must agree.
    EXPECT_EQ(utf8_to_gbk(bytes_of(c.utf8)), c.gbk);
    EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk);
}

// The number of question marks depends on how far a sequence was valid. E4 B8 is a correct
// beginning cut short and gives one. C0 can begin no character and A0 may not follow ED, so C0 AF
// gives two and ED A0 80 three, one for each byte. A whole emoji, valid but absent from GBK, gives
// one for its four bytes.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToGbk,
                         testing::Values(Utf8Case{"Empty", "", ""},
                                         Utf8Case{"Chinese",
                                                  "\xE4\xB8\xAD"
                                                  "a",
                                                  "\xD6\xD0"
                                                  "a"},
                                         Utf8Case{"EmojiBecomesQuestionMark",
                                                  "a\xF0\x9F\x98\x80"
                                                  "b",
                                                  "a?b"},
                                         Utf8Case{"EndsAtZeroByte", std::string("ab\0cd", 5), "ab"},
                                         Utf8Case{"CutSequenceAtTheEnd", "a\xE4\xB8", "a?"},
                                         Utf8Case{"CutSequenceBeforeAscii",
                                                  "\xE4\xB8"
                                                  "b",
                                                  "?b"},
                                         Utf8Case{"StrayContinuationBytes",
                                                  "\x80\xBF"
                                                  "c",
                                                  "??c"},
                                         Utf8Case{"OverlongForm",
                                                  "\xC0\xAF"
                                                  "d",
                                                  "??d"},
                                         Utf8Case{"EncodedSurrogate",
                                                  "\xED\xA0\x80"
                                                  "e",
                                                  "???e"},
                                         Utf8Case{"NotUtf8AtAll", "\xFE\xFF", "??"}),
                         [](const auto& info) { return info.param.name; });

TEST(GbkToUtf16, EndsWithTheTerminator) {
    EXPECT_EQ(gbk_to_utf16("ab"), (Bytes{0x61, 0, 0x62, 0, 0, 0}));
    // Empty text gives no bytes at all, not even the terminator, so a caller cannot count on
    // finding one.
    EXPECT_EQ(gbk_to_utf16(""), Bytes{});
    // U+4E2D with its low byte first.
    EXPECT_EQ(gbk_to_utf16("\xD6\xD0"), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(gbk_to_utf16(std::string("a\0b", 3)), (Bytes{0x61, 0, 0, 0}));
}

struct Utf16Case {
    const char* name;
    Bytes utf16;
    Text gbk;
};

class Utf16ToGbk : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToGbk, Converts) {
    EXPECT_EQ(utf16_to_gbk(GetParam().utf16), GetParam().gbk);
}

// Input may come with or without a terminator, and half a unit at the end is dropped. The pair
// D83D DE00 is one character and gives one "?". A lone D800 is replaced by itself, so the 0064
// after it still reads as "d".
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToGbk,
    testing::Values(Utf16Case{"Terminated", {0x61, 0, 0x62, 0, 0, 0}, "ab"},
                    Utf16Case{"Unterminated", {0x61, 0, 0x62, 0}, "ab"}, Utf16Case{"Empty", {}, ""},
                    Utf16Case{"EndsAtZeroUnit", {0x61, 0, 0, 0, 0x62, 0}, "a"},
                    Utf16Case{"OddByteIgnored", {0x61, 0, 0x62}, "a"},
                    Utf16Case{"Chinese", {0x2D, 0x4E}, "\xD6\xD0"},
                    Utf16Case{"EmojiPair", {0x3D, 0xD8, 0x00, 0xDE, 0x63, 0}, "?c"},
                    Utf16Case{"LoneSurrogate", {0x00, 0xD8, 0x64, 0}, "?d"}),
    [](const auto& info) { return info.param.name; });

// Ten megabytes of hostile bytes convert without stopping early.
TEST(EncodingLimits, TenMegabytesOfBrokenInputConvertWhole) {
    Text gbk;
    std::string utf8;
    for (int i = 0; i < 1024 * 1024; ++i) {
        // The literal is split because "\xD01" and "\x812" would each be read as a single, too
        // large escape. 81 is followed by "2" (32), which is below the first trail, 40, so the
        // digit must survive.
        gbk +=
            "\xD6\xD0"
            "1\xFF\x81"
            "2";                                      // 6 bytes: 中, 1, 0xFF, a lone lead byte, 2
        utf8 += "\xE4\xB8\xAD\xF0\x9F\x98\x80\xC0x";  // 10 bytes: 中, emoji, broken, x
    }
    const Text from_gbk = gbk_to_utf8(gbk);
    // Each round of 6 bytes becomes 7: three for 中, then "1", two question marks and "2".
    EXPECT_EQ(from_gbk.size(), 1024u * 1024u * 7u);
    // Two rounds are compared, so that the seam between them is checked as well.
    EXPECT_EQ(from_gbk.substr(0, 14),
              "\xE4\xB8\xAD"
              "1??2\xE4\xB8\xAD"
              "1??2");
    const Text from_utf8 = utf8_to_gbk(utf8);
    // Each round of 10 bytes becomes 5: two for 中, one "?" for the emoji, one for C0, and "x". The
    // size shows that nothing was cut off, which the beginning alone would not.
    EXPECT_EQ(from_utf8.size(), 1024u * 1024u * 5u);
    EXPECT_EQ(from_utf8.substr(0, 10), "\xD6\xD0??x\xD6\xD0??x");
}

}  // namespace
}  // namespace lanhe
