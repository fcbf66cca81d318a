// Which clips speak a receipt sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "text/encoding.h"
#include "voice/clip_words.h"

namespace lanhe {
namespace {

// Checks how receipt_clips cuts a receipt sentence into the texts of clips, and that clip_texts
// lists the clips such sentences need. A receipt gives three groups, the phrase, the number and
// the ending; a text of another form gives none. utf8_joined writes a group as one line with bars
// between the clips, so that a wrong cut can be read from the failure.
std::string utf8_joined(const std::vector<Text>& clips) {
    std::string out;
    for (const Text& clip : clips) out += (out.empty() ? "" : "|") + gbk_to_utf8(clip);
    return out;
}

TEST(ClipWords, TheAmountIsCutIntoCarriersWhereATonesChangesAndSyllablesElsewhere) {
    const struct {
        const char* words;
        const char* clips;
    } cases[] = {
        {"一十二点五", "一十|二|点|五"},
        {"零点零五", "零|点|零|五"},
        {"一百零五", "一百|零|五"},
        {"五百五十五点五", "五百|五|十|五点|五"},
        {"九百九十九点九九", "九百|九|十|九点|九|九"},
        {"一千零一万", "一千|零|一万"},
        {"一亿零一", "一亿|零|一"},
        {"三千四百", "三|千|四|百"},
        {"负一点五", "负|一|点|五"},
    };
    for (const auto& c : cases) {
        const auto clips =
            receipt_clips(gbk(std::string("微信收款到账") + c.words + "元，欢迎再次光临！"));
        // Must come before the groups are read: a text that is not taken for a receipt gives an
        // empty optional.
        ASSERT_TRUE(clips) << c.words;
        ASSERT_EQ(clips->size(), 3u);
        EXPECT_EQ(utf8_joined((*clips)[0]), "微信收款到账");
        EXPECT_EQ(utf8_joined((*clips)[1]), c.clips) << c.words;
        EXPECT_EQ(utf8_joined((*clips)[2]), "元，欢迎再次光临！");
    }
}

TEST(ClipWords, OtherTextsHaveNoClips) {
    // Each text breaks the form in one way or more: no number, words that are no number, no
    // ending, no phrase, or nothing at all.
    for (const char* text :
         {"微信掉线啦~~，5 秒后将为您重启监控系统，请注意扫描！", "微信收款到账元，欢迎再次光临！",
          "微信收款到账零点溢出元，欢迎再次光临！", "微信收款到账一十二点五元", "",
          "一十二点五元，欢迎再次光临！"})
        EXPECT_FALSE(receipt_clips(gbk(text))) << text;
}

TEST(ClipWords, EveryClipIsFetchedOnceAndEveryWordOfAnAmountHasOne) {
    const std::vector<Text>& all = clip_texts();
    // A set drops duplicates, so equal sizes mean that no text is listed twice and none would be
    // fetched twice.
    EXPECT_EQ(std::set<Text>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(gbk_to_utf8(all[0]), "微信收款到账");
    EXPECT_EQ(gbk_to_utf8(all[1]), "元，欢迎再次光临！");
    for (const char* word :
         {"零", "一", "九", "十", "百", "千", "万", "亿", "点", "负", "一十", "五百", "九百"})
        EXPECT_NE(std::find(all.begin(), all.end(), gbk(word)), all.end()) << word;
}

}  // namespace
}  // namespace lanhe
