#include "platform/program_files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/home_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

const std::string PROGRAM_FOLDER = "lanhe-monitor";

std::string absolute_setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : std::string();
}

std::string setting_or(const char* name, const std::string& fallback) {
    const std::string value = absolute_setting(name);
    return value.empty() ? fallback : value;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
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

ProgramFiles program_files(const std::string& executable_folder, bool installed,
                           const UserFolders& folders, const std::string& temp_folder) {
    const std::string state = in_folder(folders.state, PROGRAM_FOLDER);
    // Without a runtime folder the lock goes to the state folder, which is this user's alone.
    const std::string instance =
        folders.runtime.empty() ? state : in_folder(folders.runtime, PROGRAM_FOLDER);
    if (!installed)
        return {.installed = false,
                .config_file = in_folder(executable_folder, "config.ini"),
                .settings_file = in_folder(executable_folder, "sz.ini"),
                .restart_folder = executable_folder,
                .voice_folder = temp_folder,
                .clips_folder = in_folder(executable_folder, "segments") + "/",
                .log_file = in_folder(executable_folder, "lanhe-monitor.log"),
                .instance_folder = instance};
    const std::string config = in_folder(folders.config, PROGRAM_FOLDER);
    return {.installed = true,
            .config_file = in_folder(config, "config.ini"),
            .settings_file = in_folder(config, "sz.ini"),
            .restart_folder = instance,
            .voice_folder = in_folder(folders.cache, PROGRAM_FOLDER) + "/",
            .clips_folder = in_folder(in_folder(folders.cache, PROGRAM_FOLDER), "segments") + "/",
            .log_file = in_folder(state, "lanhe-monitor.log"),
            .instance_folder = instance};
}

std::optional<std::string> named_config_file(const std::string& current_folder) {
    const char* named = std::getenv("LANHE_CONFIG");
    if (!named || !*named) return std::nullopt;
    if (*named == '/') return std::string(named);
    return in_folder(current_folder, named);
}

bool make_program_folders(const ProgramFiles& files, std::ostream& errors) {
    bool made = make_private_folder(files.instance_folder, errors);
    if (!files.installed) return made;
    for (const std::string& file : {files.settings_file, files.log_file})
        made = make_private_folder(fs::path(file).parent_path().string(), errors) && made;
    return make_private_folder(files.voice_folder, errors) && made;
}

}  // namespace lanhe
