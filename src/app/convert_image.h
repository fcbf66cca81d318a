#pragma once
// Re-encoding of pictures (the scanning user's avatar becomes a JPEG) by the encoder named by
// its class identifier.
#include <array>
#include <cstdint>

#include "text/types.h"

namespace lanhe {

// The target formats, numbered as the encoders' table has them. Other numbers have no
// encoder.
enum ImageFormat : int {
    IMAGE_BMP = 1,
    IMAGE_JPEG = 2,
    IMAGE_GIF = 3,
    IMAGE_TIFF = 4,
    IMAGE_PNG = 5,
};

// A class identifier; all zero when none was given.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;
};

// The identifier written in `text` in registry form ("{557CF401-1A04-11D3-9A73-0000F81EF32E}",
// hex digits in either case); all zero for an empty or malformed text.
Guid clsid_from_text(const Text& text);

// Decodes `source` (any format Qt reads) and encodes it in `format`. True with the new bytes
// in `result`; false, `result` untouched, for fewer than 3 bytes, bytes that are no picture, a
// format without an encoder, or a failed encoding.
bool convert_image(const Bytes& source, ImageFormat format, Bytes& result);

}  // namespace lanhe
