// The code-page conversions with hostile bytes: GBK to UTF-8 and UTF-16 and back, and the
// percent-encoding of query values.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.choice();
    const lanhe::Text text = input.rest();
    const lanhe::Bytes bytes(text.begin(), text.end());

    lanhe::gbk_to_utf8(text);
    lanhe::utf8_to_gbk(bytes);
    lanhe::utf8_to_gbk(text);
    lanhe::gbk_to_utf16(text);
    lanhe::utf16_to_gbk(bytes);
    lanhe::url_encode(text, choice & 2, choice & 4);
    // Text that came in as UTF-8 goes back out the same way.
    const lanhe::Text gbk = lanhe::utf8_to_gbk(text);
    if (lanhe::utf8_to_gbk(lanhe::gbk_to_utf8(gbk)) != gbk) __builtin_trap();
    return 0;
}
