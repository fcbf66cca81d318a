/*
 * Takes single INI lines apart into section names, keys, values and comments. The results are
 * views into the caller's text, which must outlive them. The section and key functions do not look
 * for comments, so callers cut these off first.
 */
#include "platform/ini_line.h"

#include <algorithm>

#include "text/reply_text.h"

namespace lanhe {

std::optional<std::string_view> ini_section_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    const auto close = line.rfind(']');
    // Without a "]" close is npos and the rest of the line is taken, so "[net" gives "net".
    return trim_blanks(line.substr(0, close));
}

std::optional<ConfigSection> config_section_line(std::string_view line) {
    const auto name = ini_section_name(line);
    if (!name) return std::nullopt;
    line = trim_blanks(line);
    const bool control = std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
    // A name was found, so the line is not empty and back() is valid; "[net" is returned but
    // marked unreadable.
    return ConfigSection{*name, line.back() == ']' && !control};
}

bool has_lone_cr(std::string_view content) {
    for (std::size_t at = content.find('\r'); at != std::string_view::npos;
         at = content.find('\r', at + 1))
        if (at + 1 == content.size() || content[at + 1] != '\n') return true;
    return false;
}

std::optional<IniKeyLine> ini_key_line(std::string_view line) {
    const auto equals = line.find('=');
    // A line that opens with "[" is never a key line, even "[a=b]".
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
