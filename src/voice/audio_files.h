#pragma once
// The voice's files: names are texts (GBK) and cross to the file system's encoding here.
#include "text/types.h"

namespace lanhe {

bool file_exists(const Text& name);  // a file, not a folder
bool folder_exists(const Text& name);

// Replaces `name` with `data` in one step: a reader finds either the old file or the whole
// new one, never a part. False when it could not be written.
bool write_whole_file(const Text& name, const Bytes& data);

// The file's bytes; empty when it cannot be read.
Bytes read_whole_file(const Text& name);

// Copies `from` to `to`, replacing what `to` held. False when that failed.
bool copy_whole_file(const Text& from, const Text& to);

// Removes the files of `folder` whose names start with `prefix` and end with `suffix`, but the
// `count` written last. Folders and links are left alone.
void keep_newest_files(const Text& folder, const Text& prefix, const Text& suffix,
                       std::size_t count);

}  // namespace lanhe
