/*
 * Clears away temporaries that interrupted replacements left behind. The walk covers one folder
 * without its subfolders, and an entry must pass the name test, then the test for an own regular
 * file, then the age test before it is removed. File errors are not reported to the caller.
 */
#include "platform/replace_file.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/file_names.h"

namespace lanhe {
namespace {

constexpr std::size_t TEMP_SUFFIX = 7;  // "." and the six characters of the temporary's name

}  // namespace

bool is_replacement_temporary(const std::string& name, const std::vector<std::string>& endings) {
    // A name of just the suffix is refused, as its stem would be empty. "sz.ini.a1B2c3" has 13
    // characters, so the dot is looked for at index 6 and the stem is "sz.ini".
    if (name.size() <= TEMP_SUFFIX || name[name.size() - TEMP_SUFFIX] != '.') return false;
    const std::string_view suffix = std::string_view(name).substr(name.size() - TEMP_SUFFIX + 1);
    for (const char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - TEMP_SUFFIX);
    for (const std::string& ending : endings)
        if (stem.ends_with(ending)) return true;
    return false;
}

std::size_t remove_stale_temporaries(const std::string& folder,
                                     const std::vector<std::string>& endings,
                                     std::chrono::hours age) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto oldest = fs::file_time_type::clock::now() - age;
    std::size_t removed = 0;
    // A folder that cannot be opened, or a failed step, ends the walk; the count so far is still
    // returned.
    for (fs::directory_iterator entry(file_path(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        if (!is_replacement_temporary(path_name(path.filename()), endings) ||
            !is_own_regular_file(path))
            continue;
        std::error_code ignored;
        if (fs::last_write_time(path, ignored) < oldest && fs::remove(path, ignored)) ++removed;
    }
    return removed;
}

}  // namespace lanhe
