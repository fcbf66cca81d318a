#pragma once
// The picture of the user who scans the QR code.
#include <string>

namespace sandbox {

const std::string& avatar_base64();
std::string avatar_jpeg();

}  // namespace sandbox
