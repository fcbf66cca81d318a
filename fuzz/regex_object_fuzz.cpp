// The regular-expression object over hostile subjects: the program's own pattern and a few of
// the kinds it runs, and now and then a pattern from the input too.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "text/regex_object.h"

namespace {

using lanhe::Text;

const std::array<const char*, 5> PATTERNS = {
    "<meta.+?charset=[^\\w]?([-\\w]+)",  // the charset a page declares
    "window\\.code=(\\d+);",
    "(a+)+$",  // backtracks without end unless limited
    "^(.*?),(.*?),(.*?)$",
    "\xCA\xD5\xBF\xEE(.)(\\d*)",  // GBK text in the pattern
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.choice();
    const Text pattern = choice < 0x80 ? Text(PATTERNS[choice % PATTERNS.size()]) : input.piece();
    const Text replacement = input.piece();
    const Text subject = input.rest();

    lanhe::RegexObject regex;
    if (!regex.execute(pattern, subject, choice & 1, choice & 2, choice & 4, choice & 8)) return 0;
    regex.replace(replacement);
    const int matches = regex.match_count();
    const int groups = regex.submatch_count();
    for (int m = 0; m <= matches + 1 && m < 64; ++m) {
        int position = 0;
        regex.get_match(m, &position, true);
        for (int g = 0; g <= groups + 1 && g < 16; ++g) regex.get_submatch(m, g, &position, true);
    }
    regex.copy().get_pattern();
    return 0;
}
