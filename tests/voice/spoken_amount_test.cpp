#include "voice/spoken_amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

std::string utf8(const Text& text) {
    return gbk_to_utf8(text);
}

struct AmountCase {
    const char* amount;
    const char* money_text;
    const char* speech;
};

// The whole table of examples, amount text to money text to spoken words.
TEST(SpokenAmount, ExampleTable) {
    const AmountCase cases[] = {
        {"0", "零", "零点零"},
        {"0.05", "五分", "零点零五"},
        {"0.5", "五角整", "零点五"},
        {"0.55", "五角五分", "零点五五"},
        {"1", "一元整", "一"},
        {"1.5", "一元五角整", "一点五"},
        {"10", "一十元整", "一十"},
        {"10.05", "一十元零五分", "一十点零五"},
        {"10.5", "一十元零五角整", "一十点五"},
        {"12.34", "一十二元三角四分", "一十二点三四"},
        {"105", "一百零五元整", "一百零五"},
        {"1001.5", "一千零一元五角整", "一千零一点五"},
        {"1050", "一千零五十元整", "一千零五十"},
        {"100000", "一十万元整", "一十万"},
        {"100000001", "一亿零一元整", "一亿零一"},
    };
    for (const AmountCase& c : cases) {
        EXPECT_EQ(utf8(chinese_amount_text(read_amount(c.amount))), c.money_text) << c.amount;
        EXPECT_EQ(utf8(amount_to_speech(c.amount)), c.speech) << c.amount;
    }
}

struct SpeechCase {
    std::string amount;  // UTF-8, converted to GBK for the call
    const char* speech;
};

TEST(SpokenAmount, EdgeCases) {
    const SpeechCase cases[] = {
        {"12.50", "一十二点五"},
        {"12.5", "一十二点五"},
        {"１２．５", "一十二点五"},
        {"１２．５０", "一十二点五"},
        {"\u3000 12.5", "一十二点五"},
        {"0.004", "零点零"},
        {"0.005", "零点零一"},
        {"12.345", "一十二点三五"},
        {"20", "二十"},
        {"110", "一百一十"},
        {"11", "一十一"},
        {"100.5", "一百点五"},
        {"100.05", "一百点零五"},
        {"10.55", "一十点五五"},
        {"1100000", "一百一十万"},
        {"10010000", "一千零一万"},
        {"10001000", "一千万零一千"},
        {"8.8元", "八点八"},
        {"", "零点零"},
        {"元", "零点零"},
        {"+3", "三"},
        {"1.5e2", "一百五十"},
        {"2e", "二"},
        {"1.2.3", "一点二"},
        {".5", "零点五"},
        {"9999999999999.99", "九万九千九百九十九亿九千九百九十九万九千九百九十九点九九"},
        {"10000000000000", "零点溢出"},
        {"1e400", "零点溢出"},
        {"inf", "零点零"},
        {"nan", "零点零"},
        {"0x10", "零点零"},
    };
    for (const SpeechCase& c : cases)
        EXPECT_EQ(utf8(amount_to_speech(gbk(c.amount))), c.speech) << c.amount;
}

// Receipts are never negative; should one be, it is spoken with 负 in front.
TEST(SpokenAmount, NegativeAmounts) {
    EXPECT_EQ(utf8(amount_to_speech("-12.5")), "负一十二点五");
    EXPECT_EQ(utf8(amount_to_speech("-0.05")), "负零点零五");
    EXPECT_EQ(utf8(amount_to_speech("-0.001")), "零点零");
    EXPECT_EQ(utf8(chinese_amount_text(-1)), "负一元整");
}

// Every amount of cents from 0.00 to 99.99 against the reading built digit by digit: the yuan
// (零 for none; 一十 to 一十九, then 二十 and on), then 点 and the jiao digit, 零 for none
// when fen follow, and the fen digit when there is one; a whole number of yuan alone.
TEST(SpokenAmount, EveryAmountBelowAHundredYuan) {
    const char* digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const auto yuan_words = [&](int yuan) -> std::string {
        if (yuan < 10) return digits[yuan];
        return std::string(digits[yuan / 10]) + "十" + (yuan % 10 ? digits[yuan % 10] : "");
    };
    for (int cents = 0; cents < 10000; ++cents) {
        const int yuan = cents / 100, jiao = cents / 10 % 10, fen = cents % 10;
        std::string expected = yuan_words(yuan);
        if (jiao || fen || yuan == 0) expected += "点" + std::string(digits[jiao]);
        if (fen) expected += digits[fen];
        const std::string amount =
            std::to_string(yuan) + "." + std::to_string(jiao) + std::to_string(fen);
        ASSERT_EQ(utf8(amount_to_speech(amount)), expected) << amount;
    }
}

// The number is read as the C library reads it in the "C" locale, on every platform: beyond a
// double it is infinite, below the smallest it is zero.
TEST(SpokenAmount, NumbersAreReadAsTheCLibraryReadsThem) {
    const std::string zeros(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1e308", 1e308},
        {"1e309", HUGE_VAL},
        {"-1e309", -HUGE_VAL},
        {"1e-400", 0},
        {"0.000e99999", 0},
        {"1e99999999999999999999", HUGE_VAL},
        {"12345678901234567890", 12345678901234567890.0},
        {"+.5e1", 5},
        {"5.", 5},
        {"0.1", 0.1},
        {"1" + zeros, HUGE_VAL},
        {"0." + zeros + "1", 0},
        {"0." + zeros + "1e500", 1e99},
        {zeros + "12.5", 12.5},
    };
    for (const auto& c : cases) EXPECT_EQ(read_amount(c.text), c.value) << c.text;
}

TEST(SpokenAmount, HugeAndHostileTexts) {
    EXPECT_EQ(utf8(amount_to_speech(Text(10 * 1024 * 1024, '7'))), "零点溢出");
    EXPECT_EQ(utf8(amount_to_speech("\xA3")), "零点零");  // a cut full-width character
    EXPECT_EQ(utf8(amount_to_speech(std::string("5\0"
                                                "7",
                                                3))),
              "五");
}

}  // namespace
}  // namespace lanhe
