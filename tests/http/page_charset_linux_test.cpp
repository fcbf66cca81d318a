// The character sets of iconv that hold a state between bytes.
#include <gtest/gtest.h>

#include <string_view>

#include "http/page_charset.h"

namespace lanhe {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A stateful charset can take the whole input and still report an invalid sequence: the
// conversion must end there instead of skipping a byte that is not there.
TEST(DecodeCharsetTest, StatefulCharsetRefusingItsLastByteEndsTheConversion) {
    const Bytes page = bytes_of("E)A\x0e");  // a shift-out with no set designated
    Text decoded;
    ASSERT_TRUE(decode_charset(page, "iso-2022-cn-ext", decoded));
    EXPECT_EQ(decoded, "E)A");
}

}  // namespace
}  // namespace lanhe
