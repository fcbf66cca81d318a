#pragma once
// File names cross between the program's GBK texts and the file system's UTF-8 here, and
// between UTF-8 and the system's own paths (the bytes themselves on Linux, UTF-16 on Windows).
#include <filesystem>
#include <string>

#include "text/types.h"

namespace lanhe {

std::string file_name_from_text(const Text& name);
Text text_from_file_name(const std::string& name);

// A file-system name as the system's path, for every call that opens or names a file. On
// Windows a character that is broken in the name becomes "?", which no file name holds, so
// the call fails instead of reaching another file.
std::filesystem::path file_path(const std::string& name);
// A path of the system as a file-system name.
std::string path_name(const std::filesystem::path& path);

}  // namespace lanhe
