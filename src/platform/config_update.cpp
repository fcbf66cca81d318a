/*
 * Changes settings in an INI file by editing its lines in memory and then replacing the file as a
 * whole. update_config_file checks the changes before it reads anything, so a refused one costs no
 * file access. The content is then split into lines that each carry their section, each change is
 * applied to the matching lines or added as a new one, and the lines are joined again. Matching
 * relies on the line functions of ini_line, so an edit takes effect only while the reader splits
 * lines by the same rules.
 */
#include "platform/config_update.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/file_names.h"
#include "platform/ini_line.h"
#include "platform/replace_file.h"
#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr unsigned PRIVATE_FILE = 0600;

struct Line {
    std::string text;  // without its line end
    // Lowered: the section the line belongs to as the reader takes it; nothing before the
    // first section and under a section line the reader skips.
    std::optional<std::string> section;
};

struct FileLines {
    std::vector<Line> lines;
    // CRLF when the first line ends so, else LF; joined() uses this one end for the whole file.
    std::string line_end = "\n";
    // True for empty content too, so a newly made file ends with a line end.
    bool ends_with_line_end = true;
};

// Whether load_config reads the value back exactly as it is written.
bool reads_back(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (value != trim_blanks(value)) return false;
    // A marker inside a word is part of the value: "a#b" passes, while "a #b" would be read back
    // as "a".
    return comment_start(value) == std::string::npos;
}

std::string_view without_bom(std::string_view line, std::size_t index) {
    // Only the first line can carry the UTF-8 byte order mark; left on, it would hide a "[" or
    // become part of the key.
    if (index == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    return line;
}

FileLines split_lines(const std::string& content) {
    FileLines file;
    file.ends_with_line_end = content.empty() || content.back() == '\n';
    std::optional<std::string> section;
    std::istringstream in(content);
    // getline gives the same lines for "a\nb" and "a\nb\n", which is why the final line end is
    // recorded separately above.
    for (std::string text; std::getline(in, text);) {
        if (text.ends_with('\r')) {
            text.pop_back();
            if (file.lines.empty()) file.line_end = "\r\n";
        }
        const std::string_view bare = without_comment(without_bom(text, file.lines.size()));
        if (const auto header = config_section_line(bare))
            section = header->readable ? std::optional(to_lower_text(header->name)) : std::nullopt;
        // Stored after the section is updated, so a header belongs to the section it opens and
        // add_missing can put a key right below it.
        file.lines.push_back({text, section});
    }
    return file;
}

// The key of a line that sets one, lowered.
std::optional<std::string> key_of(const Line& line, std::size_t index) {
    // A setting that is commented out is empty once its comment is cut, so it yields no key and is
    // never edited.
    const auto entry = ini_key_line(without_comment(without_bom(line.text, index)));
    if (!entry) return std::nullopt;
    return to_lower_text(entry->key);
}

// The line with its value replaced, the spacing before and the comment after kept; a comment
// that followed an empty value keeps its column where the new value leaves room.
std::string with_value(const std::string& text, const std::string& value) {
    // The text must hold a "="; apply() ensures this by passing only lines for which key_of found
    // a key.
    const std::size_t equals = text.find('=');
    const std::string_view after = std::string_view(text).substr(equals + 1);
    const std::size_t comment = comment_start(after);
    const std::string_view old_value = trim_blanks(after.substr(0, comment));
    // old_value is a view into after, so the pointer difference is its offset. In "key = old  ; c"
    // it is 1, and "new" gives "key = new  ; c".
    const std::size_t value_at =
        old_value.empty() ? 0 : static_cast<std::size_t>(old_value.data() - after.data());
    std::string line = text.substr(0, equals + 1);
    if (!old_value.empty()) {
        line += after.substr(0, value_at);
        line += value;
        if (comment != std::string_view::npos) line += after.substr(value_at + old_value.size());
        return line;
    }
    line += " " + value;
    if (comment != std::string_view::npos) {
        // With the comment 6 characters after the "=" and the value "abc", 6 - 3 - 1 leaves 2
        // blanks and the column holds. A longer value such as "abcdef" gets 1, without which the
        // marker would join the value; the test also keeps the unsigned subtraction from wrapping.
        const std::size_t room = comment > value.size() + 1 ? comment - value.size() - 1 : 1;
        line += std::string(room, ' ');
        line += after.substr(comment);
    }
    return line;
}

// A name the reader takes back as the section of "[" + name + "]".
bool is_section_name(const std::string& name) {
    const std::string header = "[" + name + "]";
    const auto section = config_section_line(header);
    // The reader looks for the last "]", so "[a]b]" would come back as "a]b" and pass the
    // comparison; names with a "]" are refused separately.
    return section && section->readable && section->name == name &&
           name.find(']') == std::string::npos;
}

void add_missing(FileLines& file, const ConfigChange& change) {
    const std::string section = to_lower_text(change.section);
    const std::string entry = change.key + " = " + change.value;
    // After the last line of the section's last stretch that is not blank.
    auto last = std::find_if(file.lines.rbegin(), file.lines.rend(), [&](const Line& line) {
        return line.section == section && !trim_blanks(line.text).empty();
    });
    if (last == file.lines.rend()) {
        // The header is stored with its lowered section, so a later change to the same section
        // finds it instead of adding a second one.
        file.lines.push_back({"[" + change.section + "]", section});
        file.lines.push_back({entry, section});
        return;
    }
    // base() points one past the line found, so the entry lands directly below it and blank lines
    // before the next section stay after it.
    file.lines.insert(last.base(), {entry, section});
}

void apply(FileLines& file, const ConfigChange& change) {
    const std::string section = to_lower_text(change.section);
    const std::string key = to_lower_text(change.key);
    bool found = false;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        Line& line = file.lines[i];
        // An empty section or key compares unequal to any string, so lines outside a readable
        // section never match. The loop goes on after a match, so repeated keys all get the same
        // value.
        if (line.section != section || key_of(line, i) != key) continue;
        line.text = with_value(line.text, change.value);
        found = true;
    }
    if (!found) add_missing(file, change);
}

std::string joined(const FileLines& file) {
    std::string content;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        content += file.lines[i].text;
        if (i + 1 < file.lines.size() || file.ends_with_line_end) content += file.line_end;
    }
    return content;
}

// The file's content; a missing file has none.
Outcome<std::string, ConfigError> read_whole(const std::string& path) {
    using Result = Outcome<std::string, ConfigError>;
    const auto unreadable = [&path](const std::error_code& error) {
        return Result::failure(ConfigError::unreadable,
                               text_from_file_name(path) +
                                   ": cannot read the configuration file (" +
                                   utf8_to_gbk(error.message()) + ")");
    };
    const std::filesystem::path file = file_path(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before the error code, which may be set for a missing file as well.
    if (status.type() == std::filesystem::file_type::not_found) return Result::success("");
    if (error) return unreadable(error);
    if (std::filesystem::is_directory(status))
        return unreadable(std::make_error_code(std::errc::is_a_directory));
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string content;
    char buffer[8192];
    // The last, shorter read fails the stream but still delivers bytes: 10000 bytes come as 8192
    // and then 1808, and the next read gives none and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    // The system's reason is the stream's errno, taken before the file is closed.
    if (!in.eof() || in.bad())
        return unreadable(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    return Result::success(std::move(content));
}

Failure<ConfigError> refused(ConfigError code, const std::string& why_utf8) {
    return {code, utf8_to_gbk(why_utf8)};
}

Done<ConfigError> writable(const ConfigChange& change) {
    if (!reads_back(change.value))
        return refused(ConfigError::not_writable,
                       "[" + change.section + "] " + change.key +
                           ": a value cannot hold a line break, blanks at either end or a "
                           "\";\" or \"#\" at its start or after a blank");
    // The first "=" splits a line, so a key "a=b" would be read back as the key "a".
    if (change.section.empty() || change.key.empty() || !reads_back(change.section) ||
        !reads_back(change.key) || change.key.find('=') != std::string::npos ||
        !is_section_name(change.section))
        return refused(ConfigError::not_writable, "not a section and key that can be written");
    return Done<ConfigError>::done();
}

}  // namespace

Done<ConfigError> update_config_file(const std::string& path,
                                     const std::vector<ConfigChange>& changes) {
    using Result = Done<ConfigError>;
    for (const ConfigChange& change : changes)
        if (auto checked = writable(change); !checked.ok()) return checked;
    const auto content = read_whole(path);
    if (!content.ok()) return content.as_failure();
    const Text shown = text_from_file_name(path);
    // split_lines cuts at LF only, so text after a lone CR would count as part of the value before
    // it and be lost when that value is replaced.
    if (has_lone_cr(content.value()))
        return Result::failure(ConfigError::lone_cr,
                               shown +
                                   ": its lines end in a CR alone, which is not read as a line "
                                   "end; the file is left as it is");
    FileLines file = split_lines(content.value());
    // Applied in order to the same lines, so the last of several changes to one key wins.
    for (const ConfigChange& change : changes) apply(file, change);
    if (const auto written = replace_linked_file(path, joined(file), PRIVATE_FILE); !written.ok())
        return Result::failure(ConfigError::not_written, shown +
                                                             ": cannot write the configuration "
                                                             "file (" +
                                                             written.error() + ")");
    return Result::done();
}

}  // namespace lanhe
