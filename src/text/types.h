#pragma once
// The two kinds of data every part of the program passes around.
#include <cstdint>
#include <string>
#include <vector>

namespace lanhe {

// Text in the system code page (GBK, code page 936). UTF-8 and UTF-16 appear only at the
// edges: the window, files and libraries. An empty text and no text are the same.
using Text = std::string;

// Raw bytes with their length: response bodies, pictures, audio.
using Bytes = std::vector<std::uint8_t>;

}  // namespace lanhe
