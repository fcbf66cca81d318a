#pragma once
// Pictures for 图片框1 (the QR code, the scanning user's avatar): PNG, JPEG or any format the
// system's imaging component (WIC) decodes, fitted into the box with their proportions kept.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "text/types.h"

namespace lanhe {

struct BitmapRelease {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapRelease>;

// The picture as a 24-bit bitmap no larger than `box` (transparent parts on white); null when
// the bytes are empty, not a picture, or larger than any picture this program is shown.
Bitmap fitted_bitmap(const Bytes& picture, SIZE box);

}  // namespace lanhe
