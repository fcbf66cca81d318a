/*
 * Converts text with iconv in a loop: iconv runs as far as it can, and where it stops at a
 * character it cannot convert, one question mark is written and code_unit_length tells how far to
 * step before iconv resumes. A Converter owns the iconv handle for one call.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "text/code_page.h"

namespace lanhe {
namespace {

// GBK as Windows code page 936 has it: glibc's table maps 0x80 to the euro sign.
const char* iconv_name(CodePage page) {
    switch (page) {
        case CodePage::gbk:
            return "CP936";
        case CodePage::utf8:
            return "UTF-8";
        case CodePage::utf16le:
            return "UTF-16LE";
    }
    return "";
}

std::string_view question_mark(CodePage page) {
    // The explicit length keeps the zero byte, which a view of the bare literal would drop.
    return page == CodePage::utf16le ? std::string_view{"?\0", 2} : std::string_view{"?"};
}

class Converter {
public:
    Converter(CodePage to, CodePage from) : handle_(iconv_open(iconv_name(to), iconv_name(from))) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::string convert_code_page(CodePage to, CodePage from, std::string_view input) {
    std::string out;
    Converter converter(to, from);
    // A conversion that cannot be opened gives an empty text, just as empty input does.
    if (!converter.ok() || input.empty()) return out;
    out.reserve(input.size() * 2);
    char buffer[16384];
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char* next = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(converter.handle(), &in, &in_left, &next, &room);
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        // iconv has already moved `in` and `in_left` past what it converted, so a full buffer
        // (E2BIG) just needs another round.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) break;
        // Nothing left to skip: a unit length of an empty rest would read past the input.
        if (in_left == 0) break;
        const std::size_t skip = std::min(in_left, code_unit_length(from, {in, in_left}));
        out += question_mark(to);
        in += skip;
        in_left -= skip;
    }
    // A call without input makes iconv write what its state still holds and return to the initial
    // state.
    char* next = buffer;
    std::size_t room = sizeof buffer;
    iconv(converter.handle(), nullptr, nullptr, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    return out;
}

}  // namespace lanhe
