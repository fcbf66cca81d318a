/*
 * Checks the random helpers by drawing from them and testing what must hold for each draw: the
 * bounds of a number, the length and characters of a text. No seed is set here, so the checks
 * cannot rely on particular values.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace lanhe {
namespace {

TEST(RandomInRange, StaysInRange) {
    const std::pair<int, int> ranges[] = {{0, 9}, {1, 5}, {38, 80}, {-5, 5}, {100, 100000}};
    for (const auto& [low, high] : ranges) {
        for (int i = 0; i < 2000; ++i) {
            const int value = random_in_range(low, high);
            ASSERT_GE(value, low);
            ASSERT_LE(value, high);
        }
    }
}

TEST(RandomInRange, EdgesOfTheRange) {
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(random_in_range(5, 5), 5);
        // High 0 means 2147483647; a draw is below 32768, so the value stays near low.
        const int wide = random_in_range(1, 0);
        EXPECT_GE(wide, 1);
        EXPECT_LE(wide, 32768);
    }
    // A span of all 32-bit values must not divide by zero.
    const int any = random_in_range(-2147483647 - 1, 2147483647);
    // The highest value allowed is the lowest int plus the largest draw, 32767, which is
    // -2147450881.
    EXPECT_LE(any, -2147483647 - 1 + 32767);
}

TEST(RandomInRange, VariesFromDrawToDraw) {
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(random_in_range(0, 9));
    // With even draws, the chance that 1000 of them miss a given digit is 0.9 to the power 1000,
    // about 10 to the power -46.
    EXPECT_EQ(seen.size(), 10u);
}

TEST(RandomText, LettersAndDigits) {
    const Text text = random_text(10);
    ASSERT_EQ(text.size(), 10u);
    EXPECT_EQ(
        text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
        Text::npos)
        << text;
    EXPECT_EQ(random_text(0), "");
}

TEST(RandomChineseText, DoubleByteCharactersFromB0ToDA) {
    const Text text = random_chinese_text(10);
    // Ten characters of two bytes each make 20 bytes.
    ASSERT_EQ(text.size(), 20u);
    for (const char c : text) {
        // Where char is signed, 0xB0 would read as -80 and fail the comparison without the cast.
        EXPECT_GE(static_cast<unsigned char>(c), 0xB0);
        EXPECT_LE(static_cast<unsigned char>(c), 0xDA);
    }
    EXPECT_EQ(random_chinese_text(0), "");
}

}  // namespace
}  // namespace lanhe
