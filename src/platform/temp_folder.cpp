/*
 * Works out the temporary folder from the environment afresh at each call.
 */
#include "platform/temp_folder.h"

#include <cstdlib>

#include "platform/file_names.h"

namespace lanhe {

Text temp_folder()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    Text folder = (dir && *dir) ? text_from_file_name(dir) : Text("/tmp");
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace lanhe
