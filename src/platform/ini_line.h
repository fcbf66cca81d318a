#pragma once
// Reading one line of an INI file, the same for the configuration and the profile files:
// blanks (trim_blanks) around names and values do not count, "[name]" opens a section,
// "key=value" sets a key.
#include <optional>
#include <string_view>

namespace lanhe {

// The name of a section header line (its text up to the last "]", blanks trimmed), or nothing
// for any other line. A header without its "]" still names a section.
std::optional<std::string_view> ini_section_name(std::string_view line);

// A section line of the configuration as its reader takes it, the line already without its
// line end and comment: one that starts with "[" names its section only when it ends with "]"
// and holds no control character; else the keys under it are skipped, and the rewrite of the
// settings never writes there.
struct ConfigSection {
    std::string_view name;  // trimmed, as ini_section_name has it
    bool readable = false;
};
std::optional<ConfigSection> config_section_line(std::string_view line);

// Whether `content` has a CR that is not part of a CR LF: the reader's lines end at LF alone,
// so a file whose lines end in CR is one line to it.
bool has_lone_cr(std::string_view content);

// The key and the raw value of a "key=value" line, both trimmed; nothing for a line without
// "=" and for a section header.
struct IniKeyLine {
    std::string_view key;
    std::string_view value;
};
std::optional<IniKeyLine> ini_key_line(std::string_view line);

// The configuration's lines without their comment: a comment starts with ";" or "#" at the
// start of the line or after a blank ("web = a.example   ; the web host"), so a value keeps a
// ";" or "#" written inside it ("pass#word"). Blanks around what is left are removed. Profile files
// have no such comments: their values are taken whole.
std::string_view without_comment(std::string_view line);

// Where the comment of `line` starts, as without_comment tells it; npos when it has none.
std::size_t comment_start(std::string_view line);

}  // namespace lanhe
