/*
 * Checks base64_encode, base64_decode and strip_trailing_zeros against fixed pairs, then encoder
 * and decoder against each other on a large buffer. The decoding cases also settle what broken
 * input gives: bytes or an empty result.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Base64Encode, PadsToFourCharacters) {
    // The last case reaches the two symbols that are neither letters nor digits: 00 FF FE splits
    // into the six-bit values 0, 15, 63 and 62, written A, P, / and +.
    const std::pair<Bytes, Text> cases[] = {
        {bytes_of("abc"), "YWJj"}, {bytes_of("ab"), "YWI="}, {bytes_of("a"), "YQ=="}, {{}, ""},
        {{0, 0xFF, 0xFE}, "AP/+"},
    };
    for (const auto& [data, text] : cases) EXPECT_EQ(base64_encode(data), text);
}

struct DecodeCase {
    const char* name;
    Text text;
    bool strip_zeros;
    Bytes expected;
};

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, DecodesGroupByGroup) {
    EXPECT_EQ(base64_decode(GetParam().text, GetParam().strip_zeros), GetParam().expected);
}

// Without its padding "QUI" still gives three bytes, the last a zero that strip_zeros removes.
// White space, the full-width space included, does not count towards a group of four. An invalid
// character spoils its own group but not the next, which still reads ABC.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(DecodeCase{"ThreeBytes", "QUJD", false, bytes_of("ABC")},
                    DecodeCase{"OnePadding", "QUI=", false, bytes_of("AB")},
                    DecodeCase{"TwoPaddings", "QQ==", false, bytes_of("A")},
                    DecodeCase{"MissingPadding", "QUI", false, {'A', 'B', 0}},
                    DecodeCase{"MissingPaddingStripped", "QUI", true, bytes_of("AB")},
                    DecodeCase{"SpacesAndLineBreaks", "QU JD\r\n", false, bytes_of("ABC")},
                    DecodeCase{"FullWidthSpace", utf8_to_gbk(std::string("QU\u3000JD")), false,
                               bytes_of("ABC")},
                    DecodeCase{"Empty", "", false, {}},
                    DecodeCase{"InvalidCharacterStillGivesThreeBytes",
                               "Q!JDQUJD",
                               false,
                               {0x42, 0x10, 0x00, 'A', 'B', 'C'}},
                    DecodeCase{"LonePaddingNeverUnderflows", "=", false, {}},
                    DecodeCase{"EndsAtZeroByte", std::string("QUJD\0QUJD", 9), false,
                               bytes_of("ABC")},
                    DecodeCase{"Picture", "/9j/4AAQ", false, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}}),
    [](const auto& info) { return info.param.name; });

TEST(Base64, LargeDataRoundTrips) {
    Bytes data(5 * 1024 * 1024);
    // Steps of 7, an odd number, run through all 256 byte values. The length leaves 2 when divided
    // by 3, so the padded end is covered too.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(base64_decode(base64_encode(data)), data);
}

TEST(StripTrailingZeros, RemovesOnlyTheEnd) {
    EXPECT_EQ(strip_trailing_zeros({0x41, 0, 0}), (Bytes{0x41}));
    EXPECT_EQ(strip_trailing_zeros({0, 0}), Bytes{});
    EXPECT_EQ(strip_trailing_zeros({0, 0x41, 0, 0x42}), (Bytes{0, 0x41, 0, 0x42}));
    EXPECT_EQ(strip_trailing_zeros({}), Bytes{});
}

}  // namespace
}  // namespace lanhe
