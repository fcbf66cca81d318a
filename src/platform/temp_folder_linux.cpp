#include "platform/temp_folder.h"

#include <cstdlib>
#include <string>

#include "platform/file_names.h"

namespace lanhe {

namespace {

// $TMPDIR as a text; empty when unset, or when its name has no GBK form, so that the files
// made in it could not be found again by their names.
Text folder_from_environment() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) return {};
    Text folder = text_from_file_name(dir);
    return file_name_from_text(folder) == std::string(dir) ? folder : Text();
}

}  // namespace

Text temp_folder() {
    Text folder = folder_from_environment();
    if (folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace lanhe
