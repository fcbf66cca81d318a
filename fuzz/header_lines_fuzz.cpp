// Header lines: splitting a header text, setting one header in it, and reading a line's
// name and value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "http/header_lines.h"
#include "text/reply_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const std::string name = input.piece();
    const std::string value = input.piece();
    const std::string text = input.rest();

    std::vector<std::string> lines = lanhe::split_header_lines(text);
    for (const std::string& line : lines) {
        if (line.empty()) __builtin_trap();  // an empty line would end the header section
        lanhe::header_name(line);
        lanhe::header_value(line);
    }
    lanhe::put_header(lines, name, value);
    lanhe::text_between(text, name, value);
    lanhe::text_between(text, name, value, value.size(), true);
    lanhe::replace_text(text, name, value, true);
    lanhe::find_text(text, name, name.size(), true);
    lanhe::trim_spaces(text);
    lanhe::remove_spaces(text);
    lanhe::to_lower_text(text);
    return 0;
}
