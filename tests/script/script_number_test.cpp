/*
 * Checks that script_number takes a text only as a whole, allowing blanks around the number and
 * reading an empty text as 0, while trailing letters, hexadecimal and overflow are refused.
 */
#include "script/script_number.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

struct NumberCase {
    const char* text;
    bool read;
    double value;
};

TEST(ScriptNumber, ReadsWhatNumberReads) {
    const NumberCase cases[] = {
        {"49", true, 49},    {" 12.5 ", true, 12.5}, {"\v\f5\r\n", true, 5},
        {"", true, 0},       {"   ", true, 0},       {"1e3", true, 1000},
        {"-.5", true, -0.5}, {"+2", true, 2},        {"1488700000000", true, 1488700000000},
        {"12abc", false, 0}, {"inf", false, 0},      {"1e999", false, 0},
        {"-", false, 0},     {"1 2", false, 0},      {"0x10", false, 0},
    };
    for (const NumberCase& c : cases) {
        // Starts at a value no case expects, so a successful read that stores nothing is noticed.
        double value = -7;
        EXPECT_EQ(script_number(c.text, value), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace lanhe
