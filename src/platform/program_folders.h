#pragma once
// How each platform names the program's folders, for the portable part of program_files.h:
// names joined with "/" on Linux and "\" on Windows, and where the one running copy keeps its
// lock (a runtime folder on Linux; on Windows, which finds the copy by a named mutex, the
// state folder).
#include <string>

#include "platform/program_files.h"

namespace lanhe {

inline constexpr char PROGRAM_FOLDER[] = "lanhe-monitor";

// `name` in `folder`.
std::string in_folder(const std::string& folder, const std::string& name);

// What ends a folder's name where the program wants it ended.
std::string folder_end();

struct LockFolders {
    std::string instance;      // the first choice for the lock and the socket
    std::string short_folder;  // the choice of a short name, should the others not do
};

// The lock's folders of a program whose state folder is `state`.
LockFolders lock_folders(const UserFolders& folders, const std::string& state,
                         const std::string& temp_folder);

}  // namespace lanhe
