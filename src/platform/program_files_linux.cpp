#include "platform/program_files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "platform/home_folder.h"
#include "platform/program_folders.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

std::string absolute_setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : std::string();
}

std::string setting_or(const char* name, const std::string& fallback) {
    const std::string value = absolute_setting(name);
    return value.empty() ? fallback : value;
}

constexpr std::size_t MAX_SOCKET_NAME = 107;  // sun_path holds 108 bytes with its NUL
const std::string SOCKET_NAME = "/lanhe-monitor.socket";

bool owned_here(const struct stat& status) {
    return status.st_uid == ::geteuid();
}

// Made with mode 0700 when missing (the folders above it as the user's umask has them), then
// checked: a link, another user's folder or one whose mode cannot be narrowed is not taken.
bool make_checked_folder(const std::string& folder, std::ostream& errors) {
    std::error_code error;
    fs::create_directories(fs::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        errors << folder << ": cannot make the folder: " << std::strerror(errno) << "\n";
        return false;
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !owned_here(status)) {
        errors << folder << ": not a folder of this user's own; not used\n";
        return false;
    }
    if (::chmod(folder.c_str(), 0700) != 0 || !is_private_folder(folder)) {
        errors << folder << ": cannot be made private (mode 0700); not used\n";
        return false;
    }
    return true;
}

bool socket_name_fits(const std::string& folder) {
    return folder.size() + SOCKET_NAME.size() <= MAX_SOCKET_NAME;
}

// The first folder of `choices` that is this user's alone and short enough for the socket;
// a new private folder in /tmp when none is.
std::string instance_folder_of(const std::vector<std::string>& choices, std::ostream& errors) {
    for (const std::string& folder : choices) {
        if (folder.empty()) continue;
        if (!socket_name_fits(folder)) {
            errors << folder << ": too long a name for the program's socket; not used\n";
            continue;
        }
        if (make_checked_folder(folder, errors)) return folder;
    }
    std::string made = "/tmp/lanhe-monitor-XXXXXX";
    if (!::mkdtemp(made.data())) return choices.back();
    errors << "the lock and the socket go to " << made << "\n";
    return made;
}

// The runtime folder holds the instance folder only when it is itself this user's alone.
std::string runtime_choice(const ProgramFiles& files, std::ostream& errors) {
    if (files.instance_folder == files.state_folder) return {};
    const std::string runtime = fs::path(files.instance_folder).parent_path().string();
    if (is_private_folder(runtime)) return files.instance_folder;
    errors << runtime << ": the runtime folder is not this user's alone (mode 0700); the "
           << "lock and the socket go to the state folder\n";
    return {};
}

// A folder no other user may write to (nor replace what is in it).
bool folder_of_own(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && owned_here(status) &&
           (status.st_mode & 0022) == 0;
}

bool make_private_folder(const std::string& folder, std::ostream& errors) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        errors << folder << ": cannot make the folder: " << error.message() << "\n";
        return false;
    }
    // Only the program's own folder is narrowed: the base folders above it are the user's.
    ::chmod(folder.c_str(), 0700);
    return true;
}

}  // namespace

std::string in_folder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

std::string folder_end() {
    return "/";
}

// Without a runtime folder the lock goes to the state folder, which is this user's alone.
LockFolders lock_folders(const UserFolders& folders, const std::string& state,
                         const std::string& temp_folder) {
    return {
        .instance = folders.runtime.empty() ? state : in_folder(folders.runtime, PROGRAM_FOLDER),
        .short_folder = temp_folder + PROGRAM_FOLDER + "-" + std::to_string(::geteuid())};
}

UserFolders user_folders_from_environment() {
    const std::string home = home_folder();
    return {.config = setting_or("XDG_CONFIG_HOME", home + "/.config"),
            .state = setting_or("XDG_STATE_HOME", home + "/.local/state"),
            .cache = setting_or("XDG_CACHE_HOME", home + "/.cache"),
            .data = setting_or("XDG_DATA_HOME", home + "/.local/share"),
            .runtime = absolute_setting("XDG_RUNTIME_DIR")};
}

bool folder_is_writable(const std::string& folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(folder, error);
    if (error || path.string().starts_with("/usr/")) return false;
    struct stat status {};
    struct statvfs file_system {};
    return ::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &status) == 0 &&
           (status.st_mode & 0222) != 0 && ::statvfs(path.c_str(), &file_system) == 0 &&
           (file_system.f_flag & ST_RDONLY) == 0;
}

std::optional<std::string> named_config_file(const std::string& current_folder) {
    const char* named = std::getenv("LANHE_CONFIG");
    if (!named || !*named) return std::nullopt;
    if (*named == '/') return std::string(named);
    return in_folder(current_folder, named);
}

bool is_private_folder(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && owned_here(status) &&
           (status.st_mode & 07777) == 0700;
}

bool make_program_folders(ProgramFiles& files, std::ostream& errors) {
    const std::string chosen = instance_folder_of(
        {runtime_choice(files, errors), files.state_folder, files.short_folder}, errors);
    const bool made = is_private_folder(chosen);
    if (files.restart_folder == files.instance_folder ||
        (!files.installed && !folder_of_own(files.restart_folder))) {
        if (files.restart_folder != files.instance_folder)
            errors << files.restart_folder << ": others may write to it; Restart.sh goes to "
                   << chosen << "\n";
        files.restart_folder = chosen;
    }
    files.instance_folder = chosen;
    if (!files.installed) return made;
    bool all = made;
    for (const std::string& file : {files.settings_file, files.log_file})
        all = make_private_folder(fs::path(file).parent_path().string(), errors) && all;
    return make_private_folder(files.voice_folder, errors) && all;
}

}  // namespace lanhe
