/*
 * Asks the shell for the profile folder and keeps "." when that fails.
 */
#include <shlobj.h>
#include <windows.h>

#include "platform/file_names.h"
#include "platform/home_folder.h"

namespace lanhe {

std::string home_folder() {
    PWSTR folder = nullptr;
    std::string home = ".";
    if (SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        home = path_name(folder);
    // Must follow the copy into home; a null pointer is accepted.
    CoTaskMemFree(folder);
    return home;
}

}  // namespace lanhe
