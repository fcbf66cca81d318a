/*
 * Encodes a text as a QR code, paints its modules into grey pixel rows and has libpng write those
 * into a string in memory. qr_png owns the code, the rows and the output, while write_png gets
 * only pointers to them through Picture.
 */
#include "qr_picture.h"

#include <png.h>
#include <qrencode.h>

#include <memory>
#include <vector>

namespace sandbox {

namespace {

constexpr int kModulePixels = 6;
constexpr int kQuietModules = 4;

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Given because libpng would otherwise use its own flush, which takes the output pointer for a
// FILE.
void no_flush(png_structp) {}

// 8-bit grey rows, black modules on white with the standard quiet zone.
std::vector<std::vector<png_byte>> rows_of(const QRcode& code) {
    // A code 21 modules wide gives (21 + 8) * 6 = 174 pixels a side.
    const int size = (code.width + 2 * kQuietModules) * kModulePixels;
    std::vector<std::vector<png_byte>> rows(
        static_cast<std::size_t>(size), std::vector<png_byte>(static_cast<std::size_t>(size), 255));
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x) {
            // Only the lowest bit of a module's byte tells black from white.
            if (!(code.data[y * code.width + x] & 1)) continue;
            for (int dy = 0; dy < kModulePixels; ++dy)
                for (int dx = 0; dx < kModulePixels; ++dx)
                    rows[static_cast<std::size_t>((y + kQuietModules) * kModulePixels + dy)]
                        [static_cast<std::size_t>((x + kQuietModules) * kModulePixels + dx)] = 0;
        }
    return rows;
}

// Holds pointers into the rows of qr_png, which must outlive it.
struct Picture {
    png_uint_32 size;
    std::vector<png_bytep> rows;
    std::string* out;
};

// libpng reports errors by longjmp, so this function holds no C++ object of its own.
bool write_png(png_structp png, png_infop info, Picture* picture) {
    // An error in a later libpng call comes back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, picture->out, append_to_string, no_flush);
    png_set_IHDR(png, info, picture->size, picture->size, 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, picture->rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::string qr_png(const std::string& text) {
    // Version 0 lets the library pick the smallest code that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code) return {};
    auto rows = rows_of(*code);
    std::string out;
    Picture picture{static_cast<png_uint_32>(rows.size()), {}, &out};
    for (auto& row : rows) picture.rows.push_back(row.data());

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written = info && write_png(png, info, &picture);
    // Reached on success and failure alike, so both structures are freed.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // A failed write may leave part of a picture in out, which is dropped.
    return written ? out : std::string();
}

}  // namespace sandbox
