#include "platform/ini_line.h"

#include "text/reply_text.h"

namespace lanhe {

std::optional<std::string_view> ini_section_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    const auto close = line.rfind(']');
    return trim_blanks(line.substr(0, close));
}

std::optional<IniKeyLine> ini_key_line(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || ini_section_name(line)) {
        return std::nullopt;
    }
    return IniKeyLine{trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1))};
}

std::size_t comment_start(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool marker = line[i] == ';' || line[i] == '#';
        if (marker && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    }
    return std::string_view::npos;
}

std::string_view without_comment(std::string_view line) {
    return trim_blanks(line.substr(0, comment_start(line)));
}

}  // namespace lanhe
