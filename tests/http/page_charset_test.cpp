// The character sets a page may declare, decoded into GBK (iconv on Linux, the system's code
// pages on Windows).
#include "http/page_charset.h"

#include <gtest/gtest.h>

#include <string_view>

#include "text/encoding.h"

namespace lanhe {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(DecodeCharsetTest, InvalidBytesAreSkippedAndTheRestDecoded) {
    Text decoded;
    ASSERT_TRUE(decode_charset(bytes_of("a\xff"
                                        "b"),
                               "utf-8", decoded));
    EXPECT_EQ(decoded, "ab");
    EXPECT_FALSE(decode_charset(bytes_of("a"), "no-such-charset", decoded));
}

TEST(DecodeCharsetTest, NamedCharsetsDecodeIntoGbk) {
    Text decoded;
    ASSERT_TRUE(decode_charset(bytes_of("\xe6\xbe\x9c\xe7\xa6\xbe"), "UTF-8", decoded));
    EXPECT_EQ(decoded, gbk("澜禾"));
    ASSERT_TRUE(decode_charset(bytes_of("\xa4\xa4\xa4\xe5"), "big5", decoded));  // 中文
    EXPECT_EQ(decoded, gbk("中文"));
    ASSERT_TRUE(decode_charset(bytes_of("caf\xe9"), "iso-8859-1", decoded));
    EXPECT_EQ(decoded, gbk("café"));
}

}  // namespace
}  // namespace lanhe
