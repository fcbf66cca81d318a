#pragma once
// Writing settings back into config.ini, as the settings dialog does: only the values that
// change are rewritten, and everything else of the file (comments, blank lines, unknown keys,
// the order) stays as the user wrote it.
#include <string>
#include <vector>

#include "text/outcome.h"

namespace lanhe {

enum class ConfigError {
    not_writable,  // a value, section or key that would not read back as it is given
    unreadable,    // the file cannot be read
    lone_cr,       // the file's lines end in a CR alone, which the reader does not take
    not_written,   // the file could not be replaced
};

// One value to set: section and key as load_config reads them (ASCII case does not matter),
// the value in UTF-8.
struct ConfigChange {
    std::string section;
    std::string key;
    std::string value;
};

// Sets every change in the file at `path`: each line of the key in its section gets the new
// value, its comment kept after it; a key the file lacks is added at the end of its section,
// a missing section at the end of the file (a missing file is made). The file is replaced in
// one step with permissions 0600, as it holds the speech credentials. Fails, leaving the file
// untouched, when the file cannot be read or written or a value would not read back as given
// (a line break, blanks at either end, a comment marker after a blank or at its start); the
// message (GBK) never quotes a value.
Done<ConfigError> update_config_file(const std::string& path,
                                     const std::vector<ConfigChange>& changes);

}  // namespace lanhe
