/*
 * Feeds notices through the parser into add_receipt_row and checks its effects together: the
 * answer, the row and label in the window, and the words handed to the announcer. The fixture
 * joins a temporary ledger, a fake window and an announcer that only records. Each test gets a new
 * fixture, so row numbers and counts start afresh. The last tests check the wording of an
 * announcement and of its amount without a ledger or window.
 */
#include "monitor/receipt_rows.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

using testing::FakeWindow;

class ReceiptRowsTest : public ::testing::Test {
protected:
    bool add(const Text& content) {
        return add_receipt_row(parse_receipt(content), rows, window, listen);
    }

    // Members are built in this order: the ledger needs the clock, and rows needs both, so they
    // must stay above it.
    testing::FakeClock clock;
    testing::TempLedger ledger{clock};
    FakeWindow window;
    ReceiptRows rows{*ledger, clock, {"@shop", gbk("澜禾小店")}};
    std::vector<std::pair<Text, int>> spoken;
    Announcer listen = [this](const Text& text, int voice) { spoken.emplace_back(text, voice); };
};

TEST_F(ReceiptRowsTest, NewReceiptIsListedLabelledAndSpoken) {
    EXPECT_TRUE(add(testing::first_layout_notice("12.5", "1521853500", "谢谢")));
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 1u);
    const auto notice = parse_receipt(testing::first_layout_notice("12.5", "1521853500", "谢谢"));
    // The columns are number, amount, time, remark and match code. The amount is listed as
    // written, 12.5.
    EXPECT_EQ(shown.rows[0],
              (std::vector<Text>{"1", "12.5", notice.time_text, gbk("谢谢"), "1521853500"}));
    EXPECT_EQ(shown.labels, std::vector<Text>{gbk("今日第3笔收款，共计￥30.00")});
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].first, gbk("微信收款到账一十二点五元，欢迎再次光临！"));
    EXPECT_EQ(spoken[0].second, 0);
}

TEST_F(ReceiptRowsTest, RepeatsAreDroppedAndRowsNumberedOn) {
    const Text first = testing::first_layout_notice("1.00", "1000", "a");
    const Text second = testing::second_layout_notice("3.00", "42", "c");
    // Same order number as the receipt before, but another amount and remark: for an order the
    // number alone decides, so it is refused.
    const Text same_order = testing::second_layout_notice("4.00", "42", "d");
    const Text third = testing::first_layout_notice("5.00", "2000", "e");
    EXPECT_TRUE(add(first));
    EXPECT_FALSE(add(first));
    EXPECT_TRUE(add(second));
    EXPECT_FALSE(add(same_order));
    EXPECT_TRUE(add(third));
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[1][0], "2");
    // Refused notices use up no number: 1.00, 3.00 and 5.00 become rows 1, 2 and 3.
    EXPECT_EQ(shown.rows[2][0], "3");
    EXPECT_EQ(shown.rows[2][1], "5.00");
    EXPECT_EQ(spoken.size(), 3u);
    EXPECT_EQ(rows.today().count, 3);
}

TEST_F(ReceiptRowsTest, ReceiptsWithoutCodeAreKeyedByTheirWholeText) {
    const Text plain = gbk("收款金额：￥6.00<br/>无单号");
    const Text other = gbk("收款金额：￥7.00<br/>无单号");
    EXPECT_TRUE(add(plain));
    EXPECT_TRUE(add(other));
    EXPECT_FALSE(add(plain));
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    // Only the amount could be read, so time, remark and code stay empty.
    EXPECT_EQ(shown.rows[1], (std::vector<Text>{"2", "7.00", "", "", ""}));
    EXPECT_EQ(spoken.size(), 2u);
}

TEST_F(ReceiptRowsTest, NoAmountChangesNothing) {
    // A time stamp and a summary marker are present, but without an amount neither a row nor a
    // label comes of them.
    EXPECT_FALSE(add(gbk("&lt;appmsg&gt;分享的文章timestamp=1&amp;x<br/>汇总：不是收款<br/>")));
    const auto shown = window.shown();
    EXPECT_TRUE(shown.rows.empty());
    EXPECT_TRUE(shown.labels.empty());
    EXPECT_TRUE(spoken.empty());
    EXPECT_EQ(rows.today().count, 0);
}

TEST_F(ReceiptRowsTest, UntickedBoxListsWithoutSpeakingAndTickingLaterSpeaksOnlyNewOnes) {
    window.set_ticked(false);
    EXPECT_TRUE(add(testing::first_layout_notice("1.00", "1", "a")));
    EXPECT_EQ(window.shown().rows.size(), 1u);
    EXPECT_EQ(window.shown().labels.size(), 1u);
    EXPECT_TRUE(spoken.empty());
    window.set_ticked(true);
    EXPECT_TRUE(add(testing::first_layout_notice("2.00", "2", "b")));
    // Still one: the 1.00 listed while the box was unticked is not spoken afterwards.
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].first, receipt_announcement("2.00"));
}

TEST(ReceiptAnnouncement, FramesTheSpokenAmount) {
    // Digits after the point are read one by one, zeros included.
    EXPECT_EQ(receipt_announcement("0.05"), gbk("微信收款到账零点零五元，欢迎再次光临！"));
    EXPECT_EQ(receipt_announcement("1050"), gbk("微信收款到账一千零五十元，欢迎再次光临！"));
}

// Grouped amounts are spoken as the ledger reads them; a grouping the ledger does not read
// is spoken as any amount is, up to its first comma.
TEST(ReceiptAnnouncement, GroupedAmountsAreSpokenFromTheLedgersValue) {
    // 1,234.00 is read as 1234 and its zero fraction goes unspoken, just as for 1234.00.
    // Full-width digits, commas and points count like plain ones. In 1,23.00 the group after the
    // comma has two digits, so only the 1 before it is spoken.
    const std::pair<const char*, const char*> cases[] = {
        {"1,234.00", "一千二百三十四"},
        {"12,345.67", "一万二千三百四十五点六七"},
        {"1,234,567.5", "一百二十三万四千五百六十七点五"},
        {"１，２３４．００", "一千二百三十四"},
        {"9，999", "九千九百九十九"},
        {"1234.00", "一千二百三十四"},
        {"1,23.00", "一"},
    };
    for (const auto& [amount, words] : cases)
        EXPECT_EQ(spoken_amount(gbk(amount)), gbk(words)) << amount;
}

}  // namespace
}  // namespace lanhe
