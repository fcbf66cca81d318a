#pragma once
// Writing settings back into config.ini, as the settings dialog does: only the values that
// change are rewritten, and everything else of the file (comments, blank lines, unknown keys,
// the order) stays as the user wrote it.
#include <string>
#include <vector>

namespace lanhe {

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
// message never quotes a value.
struct ConfigUpdate {
    bool ok = false;
    std::string error;
};
ConfigUpdate update_config_file(const std::string& path, const std::vector<ConfigChange>& changes);

}  // namespace lanhe
