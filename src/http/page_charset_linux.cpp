#include "http/page_charset.h"

#include <cerrno>

#include <iconv.h>

#include "text/encoding.h"

namespace lanhe {
namespace {

// Converts to UTF-8; bytes that are not valid in `from` are skipped.
void to_utf8(iconv_t converter, const Bytes& bytes, std::string& utf8) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t in_left = bytes.size();
    char buffer[4096];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
        utf8.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ) break;  // a character cut off at the end
        // A stateful charset (ISO-2022) can take the whole input and still refuse it.
        if (in_left == 0) break;
        ++in;
        --in_left;
    }
}

}  // namespace

bool decode_charset(const Bytes& bytes, const Text& charset, Text& decoded) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string utf8;
    to_utf8(converter, bytes, utf8);
    iconv_close(converter);
    decoded = utf8_to_gbk(utf8);
    return true;
}

}  // namespace lanhe
