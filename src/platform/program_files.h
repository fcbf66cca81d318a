#pragma once
// Where the program keeps its files. Run from a folder it may write to (a build tree, a copied
// folder), it keeps them beside the executable; installed, in the user's own folders of the
// XDG base directory rules, so that removing or upgrading the package keeps them. On Windows
// the user's folders are the known folders: what the user sets in the roaming application
// data (%APPDATA%\lanhe-monitor), the rest in the local one (%LOCALAPPDATA%\lanhe-monitor);
// there names end with "\" instead of "/", and the one running copy is found by a named mutex
// (single_instance_lock.h), so the lock and socket folders are only the local folder.
#include <iosfwd>
#include <optional>
#include <string>

namespace lanhe {

// The user's base folders, each absolute; `runtime` is empty when $XDG_RUNTIME_DIR is unset.
struct UserFolders {
    std::string config;   // $XDG_CONFIG_HOME, else ~/.config
    std::string state;    // $XDG_STATE_HOME, else ~/.local/state
    std::string cache;    // $XDG_CACHE_HOME, else ~/.cache
    std::string data;     // $XDG_DATA_HOME, else ~/.local/share
    std::string runtime;  // $XDG_RUNTIME_DIR
};

// The folders as the environment names them; a setting that is not an absolute path counts as
// unset, as the XDG rules have it.
UserFolders user_folders_from_environment();

// Whether the program may keep its files in `folder`: a folder this user can write to, with a
// write permission bit at all (root passes every permission check) on a file system mounted for
// writing, and not under /usr, which belongs to the package manager. On Windows: a folder
// that takes a new file, and not under Program Files, which needs an administrator.
bool folder_is_writable(const std::string& folder);

struct ProgramFiles {
    bool installed = false;
    std::string config_file;     // config.ini
    bool config_named = false;   // config_file is the one $LANHE_CONFIG names
    std::string settings_file;   // sz.ini
    std::string restart_folder;  // where Restart.sh is written
    std::string voice_folder;    // the announcements' MP3 files; ends with "/"
    std::string clips_folder;    // the cached clips of the receipt sentences; ends with "/"
    std::string log_file;
    std::string instance_folder;  // the lock and the socket of the one running copy
    // Where the lock, the socket (and, installed, Restart.sh) go instead when the first choice
    // is not this user's own: the state folder, then a short one in the temporary folder for
    // a socket name the system would not take.
    std::string state_folder;
    std::string short_folder;
};

// The files of a program in `executable_folder`; `temp_folder` (ending with "/") is where a
// program that is not installed keeps its announcement files.
ProgramFiles program_files(const std::string& executable_folder, bool installed,
                           const UserFolders& folders, const std::string& temp_folder);

// $LANHE_CONFIG, a relative name taken from `current_folder`; nothing when unset or empty.
std::optional<std::string> named_config_file(const std::string& current_folder);

// Makes the folders of the files that do not lie beside the executable, readable by this user
// only. A folder that cannot be made is reported on `errors`; false then.
//
// The lock, the socket and Restart.sh only ever go to a folder of this user's alone: the
// instance folder (and the runtime folder above it) is used when it is a directory, not a
// link, owned by this user with mode 0700, and its socket's name fits the system's limit of
// 107 bytes; else the state folder, else the short folder, else a new private folder, each
// change told on `errors`. Run from its own folder, Restart.sh stays beside the executable only
// when that folder is this user's and no one else may write to it. On Windows the folders are
// made, and Restart.bat stays beside the executable when the user may write there.
bool make_program_folders(ProgramFiles& files, std::ostream& errors);

// Whether `folder` is a directory, not a link, owned by this user, with mode 0700; on Windows
// a directory that is no link or junction (the user's folders are the user's by their rights).
bool is_private_folder(const std::string& folder);

}  // namespace lanhe
