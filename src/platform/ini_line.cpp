#include "platform/ini_line.h"

#include "text/reply_text.h"

namespace lanhe {

std::optional<std::string_view> ini_section_name(std::string_view line)
{
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    const auto close = line.rfind(']');
    return trim_blanks(line.substr(0, close));
}

std::optional<IniKeyLine> ini_key_line(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || ini_section_name(line)) {
        return std::nullopt;
    }
    return IniKeyLine{trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1))};
}

}  // namespace lanhe
