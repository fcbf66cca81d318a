/*
 * Reads, writes, copies and thins out files named by Text. Each function first turns the name into
 * the platform's form, through path_of or file_name_from_text, and tells of a failed file
 * operation by false or an empty result; keep_newest_files reports nothing. The functions share no
 * state and can be called in any order.
 */
#include "voice/audio_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/file_names.h"
#include "platform/replace_file.h"

namespace lanhe {

namespace fs = std::filesystem;

namespace {

fs::path path_of(const Text& name) {
    return fs::path(file_name_from_text(name));
}

}  // namespace

bool file_exists(const Text& name) {
    std::error_code error;
    // The error_code overload makes a path that cannot be looked up read as false instead of
    // throwing.
    return !name.empty() && fs::is_regular_file(path_of(name), error);
}

bool folder_exists(const Text& name) {
    std::error_code error;
    return !name.empty() && fs::is_directory(path_of(name), error);
}

bool write_whole_file(const Text& name, const Bytes& data) {
    const std::string_view content(reinterpret_cast<const char*>(data.data()), data.size());
    return replace_file(file_name_from_text(name), content).ok();
}

Bytes read_whole_file(const Text& name) {
    std::ifstream in(path_of(name), std::ios::binary);
    // A missing file and one of no bytes give the same empty result, so a caller cannot tell them
    // apart.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool copy_whole_file(const Text& from, const Text& to) {
    std::error_code error;
    fs::copy_file(path_of(from), path_of(to), fs::copy_options::overwrite_existing, error);
    return !error;
}

void keep_newest_files(const Text& folder, const Text& prefix, const Text& suffix,
                       std::size_t count) {
    struct Found {
        fs::file_time_type written;
        fs::path path;
    };
    std::vector<Found> found;
    std::error_code error;
    const std::string start = file_name_from_text(prefix);
    const std::string end = file_name_from_text(suffix);
    for (fs::directory_iterator entry(path_of(folder), error), last; !error && entry != last;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code checked;
        // The length test keeps prefix and suffix from sharing characters: with "ab" and "bc",
        // "abc" has 3 where 4 are needed. Links are tested first because is_regular_file follows
        // them.
        if (name.size() < start.size() + end.size() || !name.starts_with(start) ||
            !name.ends_with(end) || entry->is_symlink(checked) || !entry->is_regular_file(checked))
            continue;
        const auto written = entry->last_write_time(checked);
        // A file whose time cannot be read is neither counted nor removed.
        if (!checked) found.push_back({written, entry->path()});
    }
    if (found.size() <= count) return;
    // The newest first; files written in the same instant keep a fixed order by name.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    for (std::size_t k = count; k < found.size(); ++k) {
        std::error_code ignored;  // a file another process removed first is gone all the same
        fs::remove(found[k].path, ignored);
    }
}

}  // namespace lanhe
