/*
 * Single keys of an INI file are read and changed by loading the whole file, splitting it into
 * lines that keep their own endings, and finding the section and key by line index. A read takes
 * the value from the line found; a write joins the untouched lines around the new text and hands
 * the result to replace_file. The lines are views into the loaded string, so that string has to
 * outlive them.
 */
#include "platform/profile_file.h"

#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_names.h"
#include "platform/ini_line.h"
#include "platform/replace_file.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Larger files are not profile files the program wrote; they are read as missing.
constexpr std::uintmax_t MAX_PROFILE_SIZE = 16 * 1024 * 1024;

// One line of the file: its text without the line end, and the line end as it was.
struct ProfileLine {
    std::string_view text;
    // CR LF or LF, or empty for a last line that has none.
    std::string_view ending;
};

// Texts and endings put together again give `content` exactly, which join relies on. "a=1\r\nb=2"
// gives "a=1" with CR LF and "b=2" with an empty ending; a final line end adds no empty line after
// it, and a CR without LF stays in the text.
std::vector<ProfileLine> split_lines(std::string_view content) {
    std::vector<ProfileLine> lines;
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string_view text = content.substr(0, end);
        std::string_view ending;
        if (end != std::string_view::npos) {
            ending = content.substr(end, 1);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                ending = content.substr(end - 1, 2);
            }
            content.remove_prefix(end + 1);
        } else {
            content = {};
        }
        lines.push_back({text, ending});
    }
    return lines;
}

// Only one matching pair goes, so a value quoted twice keeps its inner quotes. The length check
// keeps a lone quote from counting as both ends.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// Where a section and its key lie among the lines of a file.
struct Location {
    std::optional<std::size_t> section;  // the header line
    // Means something only when `section` is set. A new key goes after this line, so blank lines
    // before the next header stay below it.
    std::size_t section_last = 0;        // the last line of the section that is not blank
    std::optional<std::size_t> key;      // the key's line
};

Location locate(const std::vector<ProfileLine>& lines, std::string_view section,
                std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = ini_section_name(lines[i].text)) {
            if (where.section) {
                break;  // the first section of the name is the one that counts
            }
            if (equal_ignoring_case(*name, section)) {
                where.section = i;
                where.section_last = i;
            }
            continue;
        }
        if (!where.section) {
            continue;
        }
        if (!trim_blanks(lines[i].text).empty()) {
            where.section_last = i;
        }
        const auto entry = ini_key_line(lines[i].text);
        // The first of several equal keys counts, for reading and for writing. The loop still goes
        // on after it, to find the section's last line.
        if (entry && !where.key && equal_ignoring_case(entry->key, key)) {
            where.key = i;
        }
    }
    return where;
}

// Nothing means the file could not be read whole; an empty file gives an empty string, and
// write_profile_string depends on the difference.
std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);  // fails for anything but a file
    if (error || size > MAX_PROFILE_SIZE) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string data;
    char buffer[65536];
    // The last read usually fails for want of a full buffer but still delivers bytes; without the
    // gcount test the file's tail would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The file may have grown since its size was taken.
        if (data.size() > MAX_PROFILE_SIZE) {
            return std::nullopt;
        }
    }
    // Only reaching the end counts as success; a file that did not open has the fail bit but not
    // the end bit, and so gives nothing.
    if (!in.eof() || in.bad()) {
        return std::nullopt;
    }
    return data;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string join(const std::vector<ProfileLine>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        out.append(lines[i].text).append(lines[i].ending);
    }
    return out;
}

}  // namespace

Text read_profile_string(const Text& section, const Text& key, const Text& default_value,
                         const std::filesystem::path& file) {
    // Going through c_str ends the default at its first NUL, as the value found is cut below.
    Text fallback(trim_blanks(std::string_view(default_value.c_str())));
    const auto content = read_file(file);
    if (!content) {
        return fallback;
    }
    const auto lines = split_lines(*content);
    const auto where = locate(lines, section, key);
    if (!where.key) {
        return fallback;
    }
    // locate sets the key only on a line that ini_key_line accepted, so the result here is never
    // empty.
    const auto value = unquote(ini_key_line(lines[*where.key].text)->value);
    return Text(value.substr(0, value.find('\0')));
}

bool write_profile_string(const Text& section, const Text& key, const Text& value,
                          const std::filesystem::path& file) {
    if (trim_blanks(section).empty() || trim_blanks(key).empty() || has_line_break(section) ||
        has_line_break(key) || has_line_break(value)) {
        return false;
    }
    const auto content = read_file(file);
    std::error_code error;
    if (!content && fs::exists(file, error)) {
        return false;  // there but unreadable: never overwrite what could not be read
    }
    const std::string old_content = content.value_or(std::string());
    const auto lines = split_lines(old_content);
    const auto where = locate(lines, section, key);
    std::string out;
    if (where.key) {
        const std::size_t at = *where.key;
        const auto entry = ini_key_line(lines[at].text);
        out = join(lines, 0, at);
        // The key keeps the spelling it has in the file, and the line its ending; blanks around
        // "=" and old quotes go. Setting "name" to 5 turns "Name = '3'" into "Name=5".
        out.append(entry->key).append("=").append(value).append(lines[at].ending);
        out += join(lines, at + 1, lines.size());
    } else if (where.section) {
        const std::size_t after = where.section_last;
        out = join(lines, 0, after + 1);
        // The section may end the file without a line break; the new key would otherwise run on
        // from that last line.
        if (lines[after].ending.empty()) {
            out += "\r\n";
        }
        out.append(key).append("=").append(value).append("\r\n");
        out += join(lines, after + 1, lines.size());
    } else {
        // For a missing or empty file this is empty, and the result is just the header and the
        // key.
        out = join(lines, 0, lines.size());
        if (!lines.empty() && lines.back().ending.empty()) {
            out += "\r\n";
        }
        out.append("[").append(section).append("]\r\n");
        out.append(key).append("=").append(value).append("\r\n");
    }
    return replace_file(path_name(file), out).ok();
}

}  // namespace lanhe
