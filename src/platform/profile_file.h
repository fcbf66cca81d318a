#pragma once
// Profile (INI) files such as sz.ini, read and written so that a file made by the program's
// earlier versions on Windows reads the same and stays byte for byte the same: section and key
// names are GBK and matched without regard to ASCII case, lines end in CR LF, and writing one key
// keeps every other line of the file as it was.
#include <filesystem>

#include "text/types.h"

namespace lanhe {

// The value of `key` in `section`, with blanks around it and one pair of enclosing quotes
// removed; `default_value` (trailing blanks removed) when the file, the section or the key is
// missing or the file cannot be read. A read never creates the file. `file` is the file
// system's name, bytes as they are, so that any folder name works.
Text read_profile_string(const Text& section, const Text& key, const Text& default_value,
                         const std::filesystem::path& file);

// Sets `key` in `section` to `value` (an empty value keeps the key with nothing after "="),
// adding the key at the end of its section, or the section at the end of the file, when
// missing, and creating the file when it does not exist. The file is replaced as a whole, so
// a failed write leaves the old file intact. False when the file could not be written, the
// section or key name is empty, or any of the three holds a line break (which would add lines
// of its own to the file).
bool write_profile_string(const Text& section, const Text& key, const Text& value,
                          const std::filesystem::path& file);

}  // namespace lanhe
