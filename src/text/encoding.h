#pragma once
// Conversions between the program's GBK texts, the services' UTF-8 and UTF-16, and
// percent-encoding of query values. Stateless; safe on every thread.
#include <string_view>

#include "text/types.h"

namespace lanhe {

Text url_encode(const Text& text, bool keep_unreserved = false, bool as_utf8 = false);
Text gbk_to_utf8(const Text& text);
Text utf8_to_gbk(const Bytes& data);
Text utf8_to_gbk(const std::string& data);  // the same for UTF-8 held in a string
Bytes gbk_to_utf16(const Text& text);       // with its terminating zero; empty for an empty text
Text utf16_to_gbk(const Bytes& data);

// A fixed text written in UTF-8 in the source, as GBK.
Text gbk(std::string_view utf8);

}  // namespace lanhe
