// Pictures decoded by the system's imaging component and fitted into a box: the QR code's PNG,
// the avatar's JPEG, and bytes that are no picture or announce one far too large.
#include "win32/picture.h"

#include <gtest/gtest.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

namespace lanhe {
namespace {

using Microsoft::WRL::ComPtr;

Bytes file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes icon_png() {
    return file_bytes(LANHE_SOURCE_DIR "/src/app/tray_icon.png");
}

// No bitmap gives 0 x 0, so a picture that was not decoded fails the size checks instead of
// crashing.
SIZE bitmap_size(const Bitmap& bitmap) {
    BITMAP shown{};
    if (!bitmap || GetObjectW(bitmap.get(), sizeof(shown), &shown) == 0) return {0, 0};
    return {shown.bmWidth, shown.bmHeight};
}

// The PNG's picture written again as a JPEG, as the login's avatar comes.
Bytes as_jpeg(const Bytes& png) {
    // COM must be running on this thread before the imaging factory can be made.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> in;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    ComPtr<IStream> out;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> encoded;
    ComPtr<IPropertyBag2> options;
    UINT width = 0;
    UINT height = 0;
    // Passed by address because the encoder may write back the format it settles on. The converter
    // below delivers the same 24-bit layout, as a JPEG has no alpha.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // Each step runs only if all before it succeeded, and any failure returns empty bytes. The
    // input stream reads `png` in place, so it must outlive the decoding. At the end the frame is
    // committed before the encoder; otherwise the file would be incomplete.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&in)) ||
        FAILED(in->InitializeFromMemory(const_cast<BYTE*>(png.data()),
                                        static_cast<DWORD>(png.size()))) ||
        FAILED(factory->CreateDecoderFromStream(in.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(out.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&encoded, &options)) ||
        FAILED(encoded->Initialize(options.Get())) || FAILED(encoded->SetSize(width, height)) ||
        FAILED(encoded->SetPixelFormat(&format)) ||
        FAILED(encoded->WriteSource(converter.Get(), nullptr)) || FAILED(encoded->Commit()) ||
        FAILED(encoder->Commit()))
        return {};
    STATSTG stat{};
    out->Stat(&stat, STATFLAG_NONAME);
    Bytes jpeg(static_cast<std::size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    ULONG read = 0;
    // Writing left the position at the end, so without going back the read would find nothing.
    out->Seek(start, STREAM_SEEK_SET, nullptr);
    out->Read(jpeg.data(), static_cast<ULONG>(jpeg.size()), &read);
    jpeg.resize(read);
    return jpeg;
}

// The checksum PNG puts after each chunk, worked out bit by bit. 0 - (crc & 1) is all ones when
// the low bit is set and zero otherwise, so the polynomial is applied only when a one is shifted
// out.
std::uint32_t crc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
void put_big_endian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG whose header announces a picture of `side` x `side` pixels, with nothing after it.
Bytes announced_png(std::uint32_t side) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The chunk's type is covered by the checksum but not by the length: these 17 bytes are 4 of
    // type and 13 of data, hence the 13 written below.
    Bytes header{'I', 'H', 'D', 'R'};
    put_big_endian(header, side);
    put_big_endian(header, side);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_big_endian(png, 13);
    png.insert(png.end(), header.begin(), header.end());
    // With a right checksum the header itself is valid, so a decoder gets as far as the announced
    // size.
    put_big_endian(png, crc32(header));
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return png;
}

TEST(FittedBitmap, KeepsThePicturesProportions) {
    const Bytes png = icon_png();
    ASSERT_FALSE(png.empty());
    // The icon is 128 x 128, and the tighter side of the box decides. For 218 x 199 the factor is
    // 199/128, giving 199 x 199; for 64 x 200 it is 64/128, so the picture shrinks to 64 x 64.
    const struct {
        SIZE box;
        SIZE fitted;
    } cases[] = {{{218, 199}, {199, 199}},
                 {{300, 100}, {100, 100}},
                 {{64, 200}, {64, 64}},
                 {{128, 128}, {128, 128}}};
    for (const auto& each : cases) {
        const SIZE fitted = bitmap_size(fitted_bitmap(png, each.box));
        EXPECT_EQ(fitted.cx, each.fitted.cx) << each.box.cx << "x" << each.box.cy;
        EXPECT_EQ(fitted.cy, each.fitted.cy) << each.box.cx << "x" << each.box.cy;
    }
}

TEST(FittedBitmap, DecodesAJpeg) {
    const Bytes jpeg = as_jpeg(icon_png());
    // Empty bytes mean the conversion failed; stopping here keeps the two reads below within
    // bounds.
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 opens every JPEG, so the size check below really concerns a JPEG and not the PNG it
    // came from.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const SIZE fitted = bitmap_size(fitted_bitmap(jpeg, {218, 199}));
    EXPECT_EQ(fitted.cx, 199);
    EXPECT_EQ(fitted.cy, 199);
}

TEST(FittedBitmap, RefusesWhatIsNoPictureOrTooLarge) {
    const Bytes png = icon_png();
    // Forty bytes hold the signature (8) and the whole header chunk (25) but no complete picture
    // data. The last case announces 100000 x 100000, ten thousand million pixels, in a file of a
    // few dozen bytes.
    const Bytes cases[] = {
        {},
        {'G', 'I', 'F'},
        Bytes(png.begin(), png.begin() + 40),
        announced_png(100000),
    };
    for (const Bytes& picture : cases) EXPECT_FALSE(fitted_bitmap(picture, {218, 199}));
    // The picture is good here, so only the box without width can be the reason for refusing.
    EXPECT_FALSE(fitted_bitmap(png, {0, 199}));
}

}  // namespace
}  // namespace lanhe
