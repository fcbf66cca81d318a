/*
 * Re-encodes an image held in memory into another format through Qt. The wanted format is first
 * turned into a class id text, the text is parsed into a Guid, and the Guid is looked up in the
 * same table for Qt's format name. The small readers behind the parse share one position, which
 * moves forward as characters are accepted. When a conversion reports false, the caller's result
 * is left as it was.
 */
#include "convert_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <climits>
#include <optional>

#include "text/encoding.h"

namespace lanhe {
namespace {

struct ImageEncoder {
    ImageFormat format;
    const char* clsid;
    const char* qt_format;
};

// Both lookups scan this table, so a format without a row cannot be converted. Each clsid has to
// keep the braced form that parse_guid accepts.
const ImageEncoder IMAGE_ENCODERS[] = {
    {IMAGE_BMP, "{557CF400-1A04-11D3-9A73-0000F81EF32E}", "BMP"},
    {IMAGE_JPEG, "{557CF401-1A04-11D3-9A73-0000F81EF32E}", "JPEG"},
    {IMAGE_GIF, "{557CF402-1A04-11D3-9A73-0000F81EF32E}", "GIF"},
    {IMAGE_TIFF, "{557CF405-1A04-11D3-9A73-0000F81EF32E}", "TIFF"},
    {IMAGE_PNG, "{557CF406-1A04-11D3-9A73-0000F81EF32E}", "PNG"},
};

Text encoder_clsid_text(ImageFormat format) {
    for (const ImageEncoder& encoder : IMAGE_ENCODERS) {
        if (encoder.format == format) {
            return encoder.clsid;
        }
    }
    return {};
}

const char* qt_format_of(const Guid& clsid) {
    for (const ImageEncoder& encoder : IMAGE_ENCODERS) {
        if (clsid_from_text(encoder.clsid) == clsid) {
            return encoder.qt_format;
        }
    }
    return nullptr;
}

std::optional<unsigned> hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return std::nullopt;
}

// Reads `digits` hex digits from `text` at `at`, moving `at` past them.
std::optional<std::uint32_t> read_hex(const std::u16string& text, std::size_t& at, int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
        const auto digit = at < text.size() ? hex_value(text[at]) : std::nullopt;
        if (!digit) {
            return std::nullopt;
        }
        // Each digit shifts in four bits: 1A04 builds up as 1, 1A, 1A0, 1A04. Eight digits fill
        // the 32 bits; more would push out the first ones.
        value = value << 4 | *digit;
    }
    return value;
}

bool read_char(const std::u16string& text, std::size_t& at, char16_t expected) {
    if (at >= text.size() || text[at] != expected) {
        return false;
    }
    ++at;
    return true;
}

std::u16string utf16_up_to_zero(const Bytes& data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        // The low byte comes first: 7B 00 becomes 007B, the opening brace. The loop's bound leaves
        // out an odd last byte.
        const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

std::optional<Guid> parse_guid(const std::u16string& text) {
    Guid guid;
    std::size_t at = 0;
    // 38 is 32 hex digits, four dashes and two braces, so nothing can follow the closing brace.
    if (text.size() != 38 || !read_char(text, at, u'{')) {
        return std::nullopt;
    }
    const auto data1 = read_hex(text, at, 8);
    const bool dash1 = read_char(text, at, u'-');
    const auto data2 = read_hex(text, at, 4);
    const bool dash2 = read_char(text, at, u'-');
    const auto data3 = read_hex(text, at, 4);
    if (!data1 || !dash1 || !data2 || !dash2 || !data3 || !read_char(text, at, u'-')) {
        return std::nullopt;
    }
    guid.data1 = *data1;
    guid.data2 = static_cast<std::uint16_t>(*data2);
    guid.data3 = static_cast<std::uint16_t>(*data3);
    // The last eight bytes are two digits each, with the fourth dash after the second byte, as in
    // 9A73-0000F81EF32E.
    for (std::size_t i = 0; i < guid.data4.size(); ++i) {
        if (i == 2 && !read_char(text, at, u'-')) {
            return std::nullopt;
        }
        const auto byte = read_hex(text, at, 2);
        if (!byte) {
            return std::nullopt;
        }
        guid.data4[i] = static_cast<std::uint8_t>(*byte);
    }
    if (!read_char(text, at, u'}')) {
        return std::nullopt;
    }
    return guid;
}

}  // namespace

Guid clsid_from_text(const Text& text) {
    return parse_guid(utf16_up_to_zero(gbk_to_utf16(text))).value_or(Guid{});
}

bool convert_image(const Bytes& source, ImageFormat format, Bytes& result) {
    if (source.size() < 3) {
        return false;
    }
    const char* qt_format = qt_format_of(clsid_from_text(encoder_clsid_text(format)));
    // The size is passed to loadFromData as an int, so one above INT_MAX has to be refused before
    // the cast.
    if (qt_format == nullptr || source.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    QImage image;
    if (!image.loadFromData(source.data(), static_cast<int>(source.size()))) {
        return false;
    }
    QByteArray encoded;
    QBuffer output(&encoded);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, qt_format);
    // A row in the table is not enough: the write fails when Qt has no encoder for that format.
    if (!writer.write(image) || encoded.isEmpty()) {
        return false;
    }
    result.assign(encoded.begin(), encoded.end());
    return true;
}

}  // namespace lanhe
