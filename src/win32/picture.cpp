/*
 * Turns the bytes of an encoded picture into a GDI bitmap that fits a box. fitted_bitmap checks
 * its input, joins COM and has decoded() build a chain of WIC objects: stream, decoder, frame,
 * scaler, converter. CopyPixels then pulls the scaled rows through that chain, and
 * bitmap_from_rows blends them over white. A failure at any of these steps gives a null bitmap.
 */
#include "win32/picture.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lanhe {
namespace {

using Microsoft::WRL::ComPtr;

// A picture of more pixels than this is refused before it is decoded: a hostile reply may
// announce a picture far larger than its bytes.
constexpr UINT64 MAX_PIXELS = 16'000'000;

// The imaging component is a COM object: the calling thread joins an apartment for as long as
// it decodes, unless it is in one already.
class ComApartment {
public:
    // S_FALSE, for a thread already in such an apartment, also counts as success and has to be
    // balanced by CoUninitialize. A thread in a multithreaded apartment gets a failure code
    // instead; COM works there all the same, and nothing is to be undone.
    ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (joined_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool joined_;
};

// The smaller ratio wins, so both sides fit: 400 x 200 in a box of 200 x 200 scales by 0.5 to 200
// x 100. Small pictures are enlarged the same way. A side that would round to 0 becomes 1, as the
// height of 1000 x 1 in a box of 100 x 100 does.
SIZE fitted_size(UINT width, UINT height, SIZE box) {
    const double scale =
        std::min(static_cast<double>(box.cx) / width, static_cast<double>(box.cy) / height);
    return {std::max(1L, std::lround(width * scale)), std::max(1L, std::lround(height * scale))};
}

// The first frame of the picture at `size`, as 32-bit BGRA rows.
ComPtr<IWICBitmapSource> decoded(IWICImagingFactory& factory, const Bytes& picture, SIZE box,
                                 SIZE& size) {
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // The stream reads the caller's bytes in place, without a copy, so `picture` has to stay alive
    // as long as the returned source is used. The const_cast only satisfies the parameter's type.
    if (FAILED(factory.CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(picture.data()),
                                            static_cast<DWORD>(picture.size()))) ||
        FAILED(factory.CreateDecoderFromStream(stream.Get(), nullptr,
                                               WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)))
        return nullptr;
    UINT width = 0;
    UINT height = 0;
    // Zero sides are refused before fitted_size divides by them. The product is taken in 64 bits,
    // since 65536 x 65536 would wrap to 0 in 32 and pass the limit.
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        static_cast<UINT64>(width) * height > MAX_PIXELS)
        return nullptr;
    size = fitted_size(width, height, box);
    ComPtr<IWICBitmapScaler> scaler;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory.CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(frame.Get(), static_cast<UINT>(size.cx),
                                  static_cast<UINT>(size.cy), WICBitmapInterpolationModeFant)) ||
        FAILED(factory.CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    return converter;
}

// BGRA rows laid onto white as the rows of a 24-bit bitmap.
Bitmap bitmap_from_rows(const std::vector<BYTE>& bgra, SIZE size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Bitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return nullptr;
    // GDI pads each row to a multiple of 4 bytes: 5 pixels take 15 bytes, rounded up to 16.
    const std::size_t stride = (static_cast<std::size_t>(size.cx) * 3 + 3) / 4 * 4;
    auto* rows = static_cast<BYTE*>(bits);
    for (LONG y = 0; y < size.cy; ++y) {
        for (LONG x = 0; x < size.cx; ++x) {
            // Both formats store blue, green, red in that order, so the channels map one to one
            // and the fourth byte is the alpha. Alpha 255 keeps the colour, 0 gives 255 (white),
            // and black at alpha 128 gives 255 * 127 / 255 = 127.
            const BYTE* in = &bgra[(static_cast<std::size_t>(y) * size.cx + x) * 4];
            BYTE* out = rows + y * stride + x * 3;
            for (int channel = 0; channel < 3; ++channel)
                out[channel] = static_cast<BYTE>((in[channel] * in[3] + 255 * (255 - in[3])) / 255);
        }
    }
    GdiFlush();
    return bitmap;
}

}  // namespace

Bitmap fitted_bitmap(const Bytes& picture, SIZE box) {
    // The stream takes its length as a DWORD, which bounds the size of the input.
    if (picture.empty() || picture.size() > MAXDWORD || box.cx <= 0 || box.cy <= 0) return nullptr;
    // Declared before the COM pointers and so destroyed after them: each interface is released
    // before the thread leaves its apartment.
    const ComApartment apartment;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))))
        return nullptr;
    SIZE size{};
    const ComPtr<IWICBitmapSource> source = decoded(*factory.Get(), picture, box, size);
    if (!source) return nullptr;
    const UINT stride = static_cast<UINT>(size.cx) * 4;
    std::vector<BYTE> bgra(static_cast<std::size_t>(stride) * size.cy);
    // The pixels are decoded, scaled and converted during this call, so damaged picture data may
    // show up only here.
    if (FAILED(source->CopyPixels(nullptr, stride, static_cast<UINT>(bgra.size()), bgra.data())))
        return nullptr;
    return bitmap_from_rows(bgra, size);
}

}  // namespace lanhe
