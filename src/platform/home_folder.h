#pragma once
#include <string>

namespace lanhe {

// The user's home folder: $HOME, else the account's entry, else the current folder; on
// Windows the profile folder (FOLDERID_Profile), else the current folder.
std::string home_folder();

}  // namespace lanhe
