/*
 * Edits request headers held as a list of "Name: value" strings. Text is split into lines, and
 * single headers are then replaced, removed or looked up by lowercased name, the other lines
 * keeping their order.
 */
#include "http/header_lines.h"

#include <algorithm>

#include "text/reply_text.h"

namespace lanhe {

std::vector<std::string> split_header_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        // At "\r\n" the "\r" stores the line and the "\n" finds it empty, so one break never
        // yields two lines.
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void put_header(std::vector<std::string>& lines, const std::string& name,
                const std::string& value) {
    const Text wanted = to_lower_text(name);
    const auto same_name = [&](const std::string& line) {
        return to_lower_text(header_name(line)) == wanted;
    };
    const auto found = std::find_if(lines.begin(), lines.end(), same_name);
    if (value.empty()) {
        if (found != lines.end()) lines.erase(found);
        return;
    }
    // The whole line is replaced, so the header also takes on the caller's spelling of the name.
    const std::string line = name + ": " + value;
    if (found != lines.end())
        *found = line;
    else
        lines.push_back(line);
}

bool has_header_line(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        const auto colon = line.find(':');
        // A line without a colon never matches; spaces around the name are ignored.
        return colon != std::string::npos &&
               to_lower_text(trim_spaces(std::string_view(line).substr(0, colon))) ==
                   to_lower_text(name);
    });
}

std::string single_line(std::string line) {
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
    return line;
}

}  // namespace lanhe
