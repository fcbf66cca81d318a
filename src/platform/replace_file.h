#pragma once
// Replacing a file in one step, for every file the program writes whole.
#include <string>
#include <string_view>

namespace lanhe {

// Writes `content` to a new file beside `path`, flushes it to the disk and moves it over
// `path`: a reader (or a crash) finds the old file or the whole new one, never a part. The
// file keeps the permissions it had; a new one gets 0644. False when it could not be written,
// and then `path` is untouched. `path` is a file-system name (UTF-8).
bool replace_file(const std::string& path, std::string_view content);

// The same, the file getting `mode` whatever it had (0600 for a file holding secrets): the
// new content is never readable with wider permissions, not even for a moment.
bool replace_file(const std::string& path, std::string_view content, unsigned mode);

}  // namespace lanhe
