/*
 * Checks that leading_number reads an optional minus sign and the digits after it from the very
 * start of a text, gives 0 when there are none, and stops at 9223372036854775807 instead of
 * wrapping.
 */
#include "text/leading_number.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

struct NumberCase {
    const char* text;
    long long value;
};

TEST(LeadingNumber, ReadsTheDigitsAtTheStart) {
    const NumberCase cases[] = {
        {"1101", 1101},
        {"0", 0},
        {"", 0},
        {"2x", 2},
        {"x2", 0},
        {"-3", -3},
        {"-", 0},
        {" 7", 0},
        {"-1728123456", -1728123456},
        {"99999999999999999999999", 9223372036854775807LL},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(leading_number(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace lanhe
