#pragma once
// Replacing a file in one step, for every file the program writes whole.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/outcome.h"

namespace lanhe {

enum class FileError {
    not_written,   // the new file could not be made, written, flushed or moved over the old
    foreign_link,  // the path goes through another user's link, or links that go round
};

// Writes `content` to a new file beside `path`, flushes it to the disk and moves it over
// `path`: a reader (or a crash) finds the old file or the whole new one, never a part. The
// file keeps the permissions it had; a new one gets 0644. (On Windows, which has no such
// modes, the file gets the access rights of its folder, for the user's own folders the user's
// alone, and the move is MoveFileExW's, written through to the disk.) A failure, saying the
// system's reason (GBK), leaves `path` untouched. `path` is a file-system name (UTF-8). A link
// is replaced by the file, never followed: in a shared folder it could be another user's trap.
Done<FileError> replace_file(const std::string& path, std::string_view content);

// The same, the file getting `mode` whatever it had (0600 for a file holding secrets): the
// new content is never readable with wider permissions, not even for a moment.
Done<FileError> replace_file(const std::string& path, std::string_view content, unsigned mode);

// The same for a file the user may keep elsewhere through a link (config.ini): a link of this
// user's is followed and the file it names replaced, the link kept. A failure, writing
// nothing, for a link of another user's.
Done<FileError> replace_linked_file(const std::string& path, std::string_view content,
                                    unsigned mode);

// What a replacement leaves when the process is killed before it ends: `name` + ".XXXXXX".
// Removes this user's such files in `folder` that are older than `age`, for names that end in
// one of `endings` (".mp3", "sz.ini"); how many were removed. A fresh one may be another
// process's replacement under way, so it stays.
std::size_t remove_stale_temporaries(const std::string& folder,
                                     const std::vector<std::string>& endings,
                                     std::chrono::hours age = std::chrono::hours(24));

// Whether the file `name` (without its folder) is such a leftover of a file ending in one of
// `endings`.
bool is_replacement_temporary(const std::string& name, const std::vector<std::string>& endings);

// Whether `path` is a regular file of this user's own, not a link (on Windows, where the
// user's folders are the user's by their access rights, a regular file that is no link).
bool is_own_regular_file(const std::filesystem::path& path);

}  // namespace lanhe
