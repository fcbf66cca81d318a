#include "monitor/receipt_notice.h"

#include <gtest/gtest.h>

#include "script/wx_time.h"
#include "support/receipt_texts.h"

namespace lanhe {
namespace {

// Each layout of the notice, and the fields read from it: the first takes its time stamp as
// the match code, the second its order number.
TEST(ParseReceipt, EachLayoutGivesItsFields) {
    struct Case {
        const char* layout;
        ReceiptNotice expected;
    };
    const Case cases[] = {
        {"first",
         {.amount = "12.50",
          .time_text = wx_time_to_text("1521853500"),
          .remark = gbk("谢谢老板"),
          .summary = gbk("今日第3笔收款，共计￥30.00"),
          .match_code = "1521853500",
          .content = testing::first_layout_notice("12.50", "1521853500", "谢谢老板"),
          .openid = "o1",
          .stamped = true}},
        {"second",
         {.amount = "8.80",
          .time_text = gbk("2018-03-24 09:05:00"),
          .remark = gbk("小明"),
          .summary = gbk("今日共收款2笔，合计￥18.80"),
          .match_code = "4200000123",
          .content = testing::second_layout_notice("8.80", "4200000123", "小明")}},
    };
    for (const Case& c : cases) {
        const ReceiptNotice notice = parse_receipt(c.expected.content);
        EXPECT_EQ(notice.amount, c.expected.amount) << c.layout;
        EXPECT_FALSE(notice.time_text.empty()) << c.layout;
        EXPECT_EQ(notice.time_text, c.expected.time_text) << c.layout;
        EXPECT_EQ(notice.remark, c.expected.remark) << c.layout;
        EXPECT_EQ(notice.summary, c.expected.summary) << c.layout;
        EXPECT_EQ(notice.match_code, c.expected.match_code) << c.layout;
        EXPECT_EQ(notice.content, c.expected.content) << c.layout;
        EXPECT_EQ(notice.openid, c.expected.openid) << c.layout;
        EXPECT_EQ(notice.stamped, c.expected.stamped) << c.layout;
    }
}

TEST(ParseReceipt, TimeStampWinsOverAnOrderNumber) {
    const Text content = testing::first_layout_notice("1.00", "1521853500", "留言") +
                         gbk("交易单号：999<br/>顾客昵称：别人<br/>");
    const ReceiptNotice notice = parse_receipt(content);
    EXPECT_EQ(notice.remark, gbk("留言"));
    EXPECT_EQ(notice.summary, gbk("今日第3笔收款，共计￥30.00"));
    EXPECT_EQ(notice.match_code, "1521853500");
}

TEST(ParseReceipt, MissingMarkersGiveEmptyFields) {
    struct Case {
        const char* content;
    } cases[] = {{""},
                 {"收款金额：￥"},
                 {"&lt;appmsg&gt;分享链接 timestamp=1"},
                 {"收款金额：￥5.00"},
                 {"<br/>汇总：<br/"}};
    for (const Case& c : cases) {
        const ReceiptNotice notice = parse_receipt(gbk(c.content));
        EXPECT_TRUE(notice.amount.empty()) << c.content;
        EXPECT_TRUE(notice.match_code.empty()) << c.content;
        EXPECT_EQ(notice.content, gbk(c.content));
    }
}

TEST(ParseReceipt, AmountWithoutCodeIsSecondLayoutWithEmptyFields) {
    const ReceiptNotice notice = parse_receipt(gbk("收款金额：￥3.00<br/>其他"));
    EXPECT_EQ(notice.amount, "3.00");
    EXPECT_TRUE(notice.match_code.empty());
    EXPECT_TRUE(notice.time_text.empty());
    EXPECT_TRUE(notice.remark.empty());
    EXPECT_TRUE(notice.summary.empty());
}

// The content is HTML-escaped: the markers are found in it as it is, and each field is
// decoded once, so that the list, the ledger and the CSV hold what the payer wrote.
TEST(ParseReceipt, EachFieldIsDecodedOnceAfterItIsCutOut) {
    const ReceiptNotice first = parse_receipt(testing::first_layout_notice(
        "12.50", "1521853500",
        "&lt;img src=/dev/zero&gt; &amp;amp; &quot;&#20320;&#x597D;&quot; &bogus; &",
        "共计￥30.00 &lt;b&gt;"));
    EXPECT_EQ(first.remark, gbk("<img src=/dev/zero> &amp; \"你好\" &bogus; &"));
    EXPECT_EQ(first.summary, gbk("共计￥30.00 <b>"));
    EXPECT_EQ(first.match_code, "1521853500");
    const ReceiptNotice second = parse_receipt(
        testing::second_layout_notice("8.80", "42&lt;1&gt;", "&#128512;&#0;&#xD800;"));
    EXPECT_EQ(second.match_code, "42<1>");
    EXPECT_EQ(second.remark, gbk("?&#0;&#xD800;"));
}

// A NUL in the payer's message (the session keeps it in the content) ends that field only:
// the running total and the match code after it are still read.
TEST(ParseReceipt, ANulEndsOnlyTheFieldItIsIn) {
    const Text content = testing::first_layout_notice("12.50", "1521853500", "ab@@cd");
    Text with_nul = content;
    with_nul.replace(with_nul.find("@@"), 2, std::string("\0", 1));
    const ReceiptNotice notice = parse_receipt(with_nul);
    EXPECT_EQ(notice.remark, "ab");
    EXPECT_EQ(notice.amount, "12.50");
    EXPECT_EQ(notice.summary, gbk("今日第3笔收款，共计￥30.00"));
    EXPECT_EQ(notice.match_code, "1521853500");
}

}  // namespace
}  // namespace lanhe
