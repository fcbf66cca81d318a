/*
 * Checks how cookies are taken from response headers and kept as one "name=value; name=value"
 * text. collect_set_cookies turns a header block into such a text, and merge_cookies folds a new
 * text into the current one, comparing items by name. The merged text is returned and also written
 * back to the caller's current text, while the incoming text loses its spaces. cookie_name is
 * tested alone for how a name is cut from an item.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

struct CollectCase {
    const char* name;
    Text header_block;
    Text expected;
};

class CollectSetCookies : public testing::TestWithParam<CollectCase> {};

TEST_P(CollectSetCookies, KeepsNameAndValueOnly) {
    EXPECT_EQ(collect_set_cookies(GetParam().header_block), GetParam().expected);
}

// The header name matches in any letter case and needs no space after its colon:
// "SET-COOKIE:wxsid=ab; Secure" gives "wxsid=ab". Everything from the first semicolon on is
// dropped, and the last line counts even without a line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectSetCookies,
    testing::Values(
        CollectCase{"NoSetCookieLines", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
        CollectCase{"Empty", "", ""},
        CollectCase{"LowerCaseHeader", "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\n\r\n", "a=1"},
        CollectCase{"WithoutAttributes", "Set-Cookie: a=1\r\n", "a=1"},
        CollectCase{
            "SeveralInLineOrder",
            "HTTP/1.1 301 Moved\r\nSet-Cookie: wxuin=123; Domain=wx.qq.com; Path=/\r\n"
            "Location: /x\r\nSET-COOKIE:wxsid=ab; Secure\r\nSet-Cookie: mm_lang=zh_CN\r\n\r\n",
            "wxuin=123; wxsid=ab; mm_lang=zh_CN"},
        CollectCase{"FullWidthSpacesTrimmed", gbk("Set-Cookie:\u3000a=1\u3000; Path=/"), "a=1"},
        CollectCase{"LastLineWithoutLineBreak", "X: y\r\nSet-Cookie: z=9; HttpOnly", "z=9"}),
    [](const auto& info) { return info.param.name; });

struct MergeCase {
    const char* name;
    Text current;
    Text incoming;
    Text expected;
};

class MergeCookies : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookies, MergesAndUpdatesTheCallersText) {
    const MergeCase& c = GetParam();
    // Copies, because merge_cookies changes both of its arguments and the case itself is const.
    Text current = c.current;
    Text incoming = c.incoming;
    EXPECT_EQ(merge_cookies(current, incoming), c.expected);
    EXPECT_EQ(current, c.expected);
}

// Incoming items come first, then the old ones whose names are not taken yet: "a=1; b=2" with
// "b=3; c=4" keeps b=3 and c=4, drops b=2 and adds a=1. Two incoming items may share a name if
// their values differ, but of two old ones only the first stays. An item with the value "deleted"
// takes its name, so the old item goes, and is then left out itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookies,
    testing::Values(MergeCase{"NewItemsFirst", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
                    MergeCase{"DeletedCookieDropped", "a=1; b=2", "b=deleted", "a=1"},
                    MergeCase{"EmptyIncoming", "a=1", "", "a=1"},
                    MergeCase{"BothEmpty", "", "", ""},
                    MergeCase{"NewItemsWithOneNameBothStay", "", "a=1; a=2", "a=1; a=2"},
                    MergeCase{"ExactDuplicateKeptOnce", "", "a=1; a=1", "a=1"},
                    MergeCase{"FirstOfTwoOldItemsSurvives", "a=1; a=2; b=3", "", "a=1; b=3"},
                    MergeCase{"SpacesInsideValuesRemoved", "x=a b", "", "x=ab"},
                    MergeCase{"FullWidthSpacesRemoved", gbk("x=\u3000a"), gbk("y=b\u3000"),
                              "y=b; x=a"},
                    MergeCase{"TrailingSemicolon", "a=1;", "b=2;", "b=2; a=1"},
                    MergeCase{"ItemWithoutEqualsIsItsOwnName", "flag; a=1", "flag", "flag; a=1"},
                    MergeCase{"NamesCompareWithLetterCase", "A=1", "a=2", "a=2; A=1"},
                    MergeCase{"DeletedOldItemDropped", "a=deleted; b=1", "c=2", "c=2; b=1"},
                    MergeCase{"DeletedTakesOverTheName", "a=1", "a=deleted; b=2", "b=2"}),
    [](const auto& info) { return info.param.name; });

TEST(MergeCookies, IncomingLosesItsSpaces) {
    Text current = "a=1";
    Text incoming = "b = 2";
    merge_cookies(current, incoming);
    EXPECT_EQ(incoming, "b=2");
}

TEST(MergeCookies, ManyItemsMergeQuickly) {
    Text current;
    Text incoming;
    // The old names are all different, while the incoming ones repeat 1000 names a hundred times
    // with equal values, so they shrink to 1000 items.
    for (int i = 0; i < 100000; ++i) {
        current += "old" + std::to_string(i) + "=v; ";
        incoming += "new" + std::to_string(i % 1000) + "=w; ";
    }
    const Text merged = merge_cookies(current, incoming);
    EXPECT_TRUE(merged.starts_with("new0=w; new1=w; "));
    EXPECT_TRUE(merged.ends_with("; old99999=v"));
    // 101000 items are joined by 100999 semicolons; the "; " that ends each input adds no empty
    // item.
    EXPECT_EQ(std::count(merged.begin(), merged.end(), ';'), 1000 + 100000 - 1);
}

// " a =b=c" is cut at the first equals sign and trimmed to "a"; an item without one is a name as a
// whole.
TEST(CookieName, TrimsAndStopsAtTheFirstEquals) {
    EXPECT_EQ(cookie_name(" a =b=c"), "a");
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_EQ(cookie_name(""), "");
}

}  // namespace
}  // namespace lanhe
