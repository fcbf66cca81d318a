#pragma once
// The character set a page declares in a meta tag, and decoding a page from it.
#include "text/types.h"

namespace lanhe {

// The charset value of the first meta tag within the first 1,024 bytes; empty when none.
Text declared_charset(const Text& page);

// The bytes decoded from `charset` into GBK, or false when the platform does not know
// `charset` (iconv on Linux; on Windows the code pages named in the table of
// page_charset_windows.cpp). Bytes not valid in `charset` are skipped.
bool decode_charset(const Bytes& bytes, const Text& charset, Text& decoded);

}  // namespace lanhe
