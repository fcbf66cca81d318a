#pragma once
// The window's texts are UTF-16; the program's are GBK. The conversion happens here, at the
// edge, and a text that came from the service is cleaned of what a line of the window would
// obey rather than show.
#include <string>

#include "text/types.h"

namespace lanhe {

// `text` (GBK) as UTF-16, whole.
std::wstring wide_text(const Text& text);

// `text` (GBK) as one line of the window shows it: without control characters, direction
// overrides and invisible characters (see shown_line_text).
std::wstring shown_wide_line(const Text& text);

}  // namespace lanhe
