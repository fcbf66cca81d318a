/*
 * Checks the conversion from written amounts to whole fen and back, and the day's summary line
 * built from a count and a sum in fen. Amounts are compared as integers, so an error of a single
 * fen fails.
 */
#include "ledger/amount_fen.h"

#include <gtest/gtest.h>

#include "ledger/day_summary.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

TEST(AmountToFen, ReadsPlainAmountsExactly) {
    struct Case {
        const char* amount;
        std::int64_t fen;
    };
    // 0.29 and 1.15 have no exact binary form: as doubles, times 100 and cut off, they would give
    // 28 and 114. A single decimal counts tens of fen, so 0.1 is 10.
    for (const Case& c :
         {Case{"12.50", 1250}, Case{"0.01", 1}, Case{"0.1", 10}, Case{"8", 800},
          Case{"1,234.00", 123400}, Case{"12,345,678.90", 1234567890}, Case{"0.29", 29},
          Case{"1.15", 115}, Case{"999999999999.99", 99999999999999}, Case{"007.00", 700}})
        EXPECT_EQ(amount_to_fen(c.amount), c.fen) << c.amount;
}

TEST(AmountToFen, ReadsFullWidthFormsAsTheirAsciiOnes) {
    EXPECT_EQ(amount_to_fen(gbk("１，２３４．００")), 123400);
    EXPECT_EQ(amount_to_fen(gbk("12，345.67")), 1234567);
    EXPECT_EQ(amount_to_fen(gbk("１２．５")), 1250);
    EXPECT_EQ(amount_to_fen(gbk("１２．５元")), std::nullopt);
}

TEST(AmountToFen, RefusesWhatIsNotAPlainAmount) {
    // Commas must part full groups of three, and a point needs digits on both sides.
    // 1000000000000.00 is one fen more than the largest amount accepted above.
    for (const char* amount :
         {"", ".", ".5", "5.", "1.234", "-1.00", "+1.00", "1e3", "12.5x", "￥12.50", " 12.50",
          "1,23.00", "1234,567.00", ",123", "1,,234", "1,234,", "1000000000000.00", "1.2.3", "NaN"})
        EXPECT_EQ(amount_to_fen(amount), std::nullopt) << amount;
}

TEST(FenToText, WritesYuanWithTwoDecimals) {
    EXPECT_EQ(fen_to_text(35680), "356.80");
    EXPECT_EQ(fen_to_text(1), "0.01");
    EXPECT_EQ(fen_to_text(0), "0.00");
    EXPECT_EQ(fen_to_text(-250), "-2.50");
}

TEST(TodaySummary, CountsAndSumsInTheWindowsWords) {
    EXPECT_EQ(today_summary_text({{}, 12, 35680}), gbk("本机记录：今日12笔，共计￥356.80"));
    EXPECT_EQ(today_summary_text({{}, 0, 0}), gbk("本机记录：今日0笔，共计￥0.00"));
}

}  // namespace
}  // namespace lanhe
