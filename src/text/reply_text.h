#pragma once
// Cutting values out of replies and header lines. Texts are GBK: every search steps over
// double-byte characters as whole units, so a marker never matches half a character.
#include <cstddef>
#include <string_view>

#include "text/types.h"

namespace lanhe {

// The text with every "#引号" (the program's way of writing a double quotation mark inside
// markers and patterns) turned into a double quotation mark.
Text with_quotes(std::string_view text);

// The text after the first `left` (searched from `start`, a position counting from 1) up
// to the next `right` after it; empty when either marker is missing or empty. "#引号" in a
// marker stands for a double quotation mark.
Text text_between(const Text& text, const Text& left, const Text& right, std::size_t start = 1,
                  bool ignore_case = false);

// The parts of a header line around its first ":", spaces trimmed from both ends; empty
// when the line has no ":".
Text header_value(const Text& line);
Text header_name(const Text& line);

// Bytes of the character at `at`: 2 for a GBK lead byte with a valid trail byte, else 1.
std::size_t gbk_char_length(std::string_view text, std::size_t at);

// Byte offset of the first `part` at or after the character boundary `from`, or npos.
// With `ignore_case`, ASCII letters match either case. An empty part is never found.
std::size_t find_text(std::string_view text, std::string_view part, std::size_t from = 0,
                      bool ignore_case = false);

// Every `part` replaced by `with`, left to right, matches not overlapping.
Text replace_text(std::string_view text, std::string_view part, std::string_view with,
                  bool ignore_case = false);

// The ASCII space and the full-width space (GBK A1 A1) both count as spaces.
Text trim_spaces(std::string_view text);
Text remove_spaces(std::string_view text);

// Spaces and tabs trimmed from both ends, as names and values of settings files are read.
std::string_view trim_blanks(std::string_view text);

// ASCII letters lowered; double-byte characters stay as they are.
Text to_lower_text(std::string_view text);

// Whether the texts are the same but for the case of ASCII letters; double-byte characters
// are compared as they stand, though their trail byte may look like a letter.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace lanhe
