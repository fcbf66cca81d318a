#pragma once
// The login QR code as a PNG picture.
#include <string>

namespace sandbox {

// PNG bytes of the QR code of the text; empty when it cannot be made.
std::string qr_png(const std::string& text);

}  // namespace sandbox
