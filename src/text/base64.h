#pragma once
// Base64 for the avatar picture of the QR login and for proxy credentials.
#include "text/types.h"

namespace lanhe {

// Standard alphabet, "=" padding, no line breaks.
Text base64_encode(const Bytes& data);

// Spaces and CR LF pairs are ignored. A text whose length is not a multiple of four and
// lacks its "=" padding decodes its last group with zeros for the missing characters;
// `strip_zeros` removes the zero bytes at the end of the result.
Bytes base64_decode(const Text& text, bool strip_zeros = false);

// The bytes without their trailing zero bytes.
Bytes strip_trailing_zeros(const Bytes& data);

}  // namespace lanhe
