// The monitor's receipts and the ledger: a receipt the ledger holds from an earlier process
// is not listed again, today's list comes back at start-up, a ledger that fails is tried
// again after its pause, and a new business day starts a new list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "monitor/receipt_rows.h"
#include "monitor/today_list.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindow;

class LedgerRowsTest : public ::testing::Test {
protected:
    bool add(ReceiptRows& rows, const Text& content) {
        return add_receipt_row(parse_receipt(content), rows, window, listen);
    }

    testing::FakeClock clock;
    FakeWindow window;
    std::vector<Text> spoken;
    Announcer listen = [this](const Text& text, int) { spoken.push_back(text); };
};

TEST_F(LedgerRowsTest, AReceiptAnEarlierProcessTookIsNeitherListedNorAnnounced) {
    testing::TempLedger ledger(clock);
    {
        const auto earlier = ledger.open();
        FakeWindow earlier_window;
        ReceiptRows rows(*earlier, clock, {});
        ASSERT_TRUE(add_receipt_row(parse_receipt(testing::first_layout_notice("8.00", "1", "a")),
                                    rows, earlier_window, {}));
    }
    ReceiptRows rows(*ledger, clock, {"@shop", gbk("小店")});
    EXPECT_EQ(rows.today().count, 1);  // the earlier row is shown at start-up
    EXPECT_FALSE(add(rows, testing::first_layout_notice("8.00", "1", "a")));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("2.00", "2", "b")));
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0][0], "2");
    EXPECT_EQ(spoken, std::vector<Text>{receipt_announcement("2.00")});
    EXPECT_EQ(shown.summaries.back(), gbk("本机记录：今日2笔，共计￥10.00"));
}

TEST_F(LedgerRowsTest, StartUpShowsTodaysReceiptsUnderTheirNumbers) {
    testing::TempLedger ledger(clock);
    {
        FakeWindow earlier_window;
        ReceiptRows rows(*ledger, clock, {});
        add_receipt_row(parse_receipt(testing::first_layout_notice("1.50", "1", "a")), rows,
                        earlier_window, {});
        add_receipt_row(parse_receipt(testing::second_layout_notice("x", "77", "b")), rows,
                        earlier_window, {});
    }
    const auto next_process = ledger.open();
    show_today(*next_process, window);
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0][0], "1");
    EXPECT_EQ(shown.rows[0][1], "1.50");
    EXPECT_EQ(shown.rows[1][0], "2");
    EXPECT_EQ(shown.rows[1][4], "77");
    // An amount that is no plain number counts but adds nothing.
    EXPECT_EQ(shown.summaries, std::vector<Text>{gbk("本机记录：今日2笔，共计￥1.50")});
    EXPECT_EQ(shown.warnings, std::vector<Text>{""});
}

TEST_F(LedgerRowsTest, AFailingLedgerIsTriedAgainAfterItsPauseAndTheWarningGoes) {
    const testing::TempLedger place(clock);
    const std::filesystem::path shop = std::filesystem::path(place.path()).parent_path() / "shop";
    std::ofstream(shop) << "a file where the folder should be";
    Ledger ledger({(shop / "receipts.sqlite3").string(), {}, {}}, clock, place.zone());
    ReceiptRows rows(ledger, clock, {});

    EXPECT_TRUE(add(rows, testing::first_layout_notice("3.00", "1", "a")));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("4.00", "2", "b")));
    auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[1][0], "2");
    EXPECT_EQ(spoken.size(), 2u);
    ASSERT_FALSE(shown.warnings.empty());
    EXPECT_EQ(shown.warnings.back().rfind(gbk("收款记录无法保存："), 0), 0u);

    std::filesystem::remove(shop);
    clock.advance(LEDGER_RETRY_PAUSE - 1s);
    rows.keep_up(window);
    EXPECT_EQ(ledger.pending_count(), 2u);  // not yet: the pause has not passed
    clock.advance(1s);
    rows.keep_up(window);
    EXPECT_EQ(ledger.pending_count(), 0u);
    EXPECT_EQ(window.shown().warnings.back(), "");

    Ledger next_process({(shop / "receipts.sqlite3").string(), {}, {}}, clock, place.zone());
    const auto kept = next_process.today_receipts();
    ASSERT_TRUE(kept.ok());
    ASSERT_EQ(kept.value().size(), 2u);
    EXPECT_EQ(kept.value()[1].number, 2);
    EXPECT_EQ(kept.value()[1].amount, "4.00");
}

TEST_F(LedgerRowsTest, TheBusinessDayStartsTheListAnewAtDayStarts) {
    // The clock starts at 06:13:20 in the shop (UTC+8); its day starts at 04:00.
    testing::TempLedger ledger(clock, 4h);
    ReceiptRows rows(*ledger, clock, {});
    EXPECT_TRUE(add(rows, testing::first_layout_notice("1.00", "1", "a")));
    clock.advance(21h + 45min);  // 03:58:20 the next morning: still the same business day
    rows.keep_up(window);
    EXPECT_TRUE(add(rows, testing::first_layout_notice("2.00", "2", "b")));
    EXPECT_EQ(window.shown().rows.back()[0], "2");
    EXPECT_EQ(window.shown().clears, 0);

    clock.advance(2min);  // 04:00:20
    rows.keep_up(window);
    auto shown = window.shown();
    EXPECT_EQ(shown.clears, 1);
    EXPECT_TRUE(shown.rows.empty());
    EXPECT_EQ(shown.summaries.back(), gbk("本机记录：今日0笔，共计￥0.00"));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("5.00", "3", "c")));
    shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0][0], "1");
    EXPECT_EQ(shown.summaries.back(), gbk("本机记录：今日1笔，共计￥5.00"));
}

// The clock set forward or back across the day's start (NTP, a manual fix) shows that
// day's rows and totals from the ledger, as a start would, and numbers on from them.
TEST_F(LedgerRowsTest, ADayChangeInEitherDirectionShowsThatDaysRowsAndTotals) {
    testing::TempLedger ledger(clock);
    ReceiptRows rows(*ledger, clock, {});
    EXPECT_TRUE(add(rows, testing::first_layout_notice("1.00", "1", "a")));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("2.00", "2", "b")));
    const auto codes = [this] {
        std::vector<std::string> shown;
        for (const auto& row : window.shown().rows) shown.push_back(row[0] + ":" + row[1]);
        return shown;
    };
    using Codes = std::vector<std::string>;

    clock.set_wall_clock_by(24h);
    rows.keep_up(window);
    EXPECT_EQ(codes(), Codes{});
    EXPECT_EQ(window.shown().summaries.back(), gbk("本机记录：今日0笔，共计￥0.00"));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("5.00", "3", "c")));

    clock.set_wall_clock_by(-24h);
    rows.keep_up(window);
    EXPECT_EQ(codes(), (Codes{"1:1.00", "2:2.00"}));
    EXPECT_EQ(window.shown().summaries.back(), gbk("本机记录：今日2笔，共计￥3.00"));
    EXPECT_TRUE(add(rows, testing::first_layout_notice("4.00", "4", "d")));
    EXPECT_EQ(codes(), (Codes{"1:1.00", "2:2.00", "3:4.00"}));
    EXPECT_EQ(window.shown().summaries.back(), gbk("本机记录：今日3笔，共计￥7.00"));

    clock.set_wall_clock_by(24h);
    rows.keep_up(window);
    EXPECT_EQ(codes(), Codes{"1:5.00"});
    EXPECT_EQ(window.shown().summaries.back(), gbk("本机记录：今日1笔，共计￥5.00"));

    // A receipt is the first to see the change: the day's rows, then it, once.
    clock.set_wall_clock_by(-24h);
    EXPECT_TRUE(add(rows, testing::first_layout_notice("0.50", "5", "e")));
    EXPECT_EQ(codes(), (Codes{"1:1.00", "2:2.00", "3:4.00", "4:0.50"}));
    EXPECT_EQ(window.shown().summaries.back(), gbk("本机记录：今日4笔，共计￥7.50"));
    EXPECT_EQ(window.shown().clears, 4);
}

}  // namespace
}  // namespace lanhe
