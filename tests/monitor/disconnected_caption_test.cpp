/*
 * Checks the Chinese date text, which drops zero parts only from its end, and that the caption
 * opens with the prefix and the current year.
 */
#include "monitor/disconnected_caption.h"

#include <gtest/gtest.h>

#include "support/receipt_texts.h"

namespace lanhe {
namespace {

TEST(CaptionDateText, EndsWithTheLastPartOfTheTimeThatIsNotZero) {
    struct Case {
        int hour, minute, second;
        const char* expected;
    } cases[] = {
        {9, 5, 0, "2018年3月24日9时5分"},
        {9, 5, 6, "2018年3月24日9时5分6秒"},
        {9, 0, 0, "2018年3月24日9时"},
        {0, 0, 0, "2018年3月24日"},
        {0, 5, 0, "2018年3月24日0时5分"},
        {0, 0, 7, "2018年3月24日0时0分7秒"},
        {23, 59, 59, "2018年3月24日23时59分59秒"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0, so 2 is March.
        t.tm_year = 2018 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 24;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(caption_date_text(t), gbk(c.expected)) << c.expected;
    }
}

TEST(DisconnectedCaption, StartsWithThePrefixAndTodaysDate) {
    EXPECT_EQ(DISCONNECTED_PREFIX, gbk("已掉线！！！！！"));
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const Text caption = disconnected_caption();
    // Compared only as far as the year, as the caption reads the clock later than this test does.
    const Text date = std::to_string(today.tm_year + 1900) + gbk("年");
    EXPECT_EQ(caption.rfind(DISCONNECTED_PREFIX + date, 0), 0u);
}

}  // namespace
}  // namespace lanhe
