/*
 * Checks the reading of a GUID from its registry text and the re-encoding of pictures between
 * formats. The pictures are drawn in memory, encoded by Qt, passed through convert_image and
 * decoded again, so no picture files are needed. Bad input has a fixed outcome in both functions:
 * the text reader gives an all-zero Guid, and the converter returns false and leaves its output as
 * it was.
 */
#include "convert_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "support/qt_application.h"

namespace lanhe {
namespace {

Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

// Bytes that Qt cannot decode give a null image of size 0x0, which then fails the comparison with
// 64x48.
QImage decoded(const Bytes& data) {
    return QImage::fromData(data.data(), static_cast<int>(data.size()));
}

QImage picture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(7, 193, 96));
    return image;
}

TEST(ClsidFromText, ReadsTheRegistryForm) {
    const Guid jpeg = clsid_from_text("{557CF401-1A04-11D3-9A73-0000F81EF32E}");
    EXPECT_EQ(jpeg.data1, 0x557CF401u);
    EXPECT_EQ(jpeg.data2, 0x1A04u);
    EXPECT_EQ(jpeg.data3, 0x11D3u);
    // The last two groups are held byte by byte in written order, while the first three are
    // numbers.
    const std::array<std::uint8_t, 8> tail{0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E};
    EXPECT_EQ(jpeg.data4, tail);
    EXPECT_EQ(clsid_from_text("{557cf401-1a04-11d3-9a73-0000f81ef32e}"), jpeg);
}

TEST(ClsidFromText, EmptyOrMalformedGivesAllZero) {
    // The fifth text keeps the right length of 38 but lacks the last hyphen, and the one with "+"
    // would get past a number parser that accepts signs.
    const char* texts[] = {
        "",
        "557CF401-1A04-11D3-9A73-0000F81EF32E",
        "{557CF401-1A04-11D3-9A73-0000F81EF32E",
        "{557CF401-1A04-11D3-9A73-0000F81EF32E}x",
        "{557CF401-1A04-11D3-9A730000F81EF32E0}",
        "{557CF401_1A04-11D3-9A73-0000F81EF32E}",
        "{557CF40G-1A04-11D3-9A73-0000F81EF32E}",
        "{+57CF401-1A04-11D3-9A73-0000F81EF32E}",
        "{\xD6\xD8\xC6\xF4\103F401-1A04-11D3-9A73-0000F81EF32E}",  // \103 is "C"
    };
    for (const char* text : texts) {
        EXPECT_EQ(clsid_from_text(text), Guid{}) << text;
    }
    // The length 39 counts the 38 characters and the NUL after them, which must not spoil the
    // reading.
    EXPECT_EQ(clsid_from_text(Text("{557CF401-1A04-11D3-9A73-0000F81EF32E}\0", 39)),
              clsid_from_text("{557CF401-1A04-11D3-9A73-0000F81EF32E}"));
}

TEST(ConvertImage, ReencodesIntoTheFormatAsked) {
    testing::qt_application();
    struct Case {
        ImageFormat format;
        std::vector<std::uint8_t> magic;
    };
    const Case cases[] = {
        {IMAGE_JPEG, {0xFF, 0xD8, 0xFF}},
        {IMAGE_BMP, {'B', 'M'}},
        {IMAGE_PNG, {0x89, 'P', 'N', 'G'}},
    };
    const Bytes sources[] = {encoded(picture(), "PNG"), encoded(picture(), "JPEG"),
                             encoded(picture(), "BMP")};
    for (const Bytes& source : sources) {
        for (const Case& c : cases) {
            Bytes result;
            ASSERT_TRUE(convert_image(source, c.format, result)) << c.format;
            // Stops here before std::equal could read past the end of a short result.
            ASSERT_GE(result.size(), c.magic.size());
            EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), result.begin())) << c.format;
            EXPECT_EQ(decoded(result).size(), QSize(64, 48));
        }
    }
}

TEST(ConvertImage, FailsAndLeavesTheResultUntouched) {
    testing::qt_application();
    const Bytes png = encoded(picture(), "PNG");
    struct Case {
        const char* name;
        Bytes source;
        ImageFormat format;
    };
    // The 20 bytes of the truncated picture hold the PNG signature but end inside the header
    // chunk. The last three rows use a good picture, so only the format can make them fail.
    const Case cases[] = {
        {"no bytes", {}, IMAGE_JPEG},
        {"one byte", {0xFF}, IMAGE_JPEG},
        {"two bytes", {0xFF, 0xD8}, IMAGE_JPEG},
        {"not a picture", {'<', 'h', 't', 'm', 'l', '>'}, IMAGE_JPEG},
        {"truncated picture", Bytes(png.begin(), png.begin() + 20), IMAGE_JPEG},
        {"format 0", png, static_cast<ImageFormat>(0)},
        {"format 6", png, static_cast<ImageFormat>(6)},
        {"format -1", png, static_cast<ImageFormat>(-1)},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a failure which cleared or partly wrote the output would
        // show.
        Bytes result{1, 2, 3};
        EXPECT_FALSE(convert_image(c.source, c.format, result)) << c.name;
        EXPECT_EQ(result, (Bytes{1, 2, 3})) << c.name;
    }
}

}  // namespace
}  // namespace lanhe
