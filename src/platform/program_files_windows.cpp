#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/file_names.h"
#include "platform/program_files.h"
#include "platform/program_folders.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::string name;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        name = path_name(folder);
    CoTaskMemFree(folder);
    return name;
}

bool is_absolute(const std::string& name) {
    return file_path(name).is_absolute();
}

// Whether `inner` is `outer` or lies in it (names compared without regard to case, as
// Windows does).
bool lies_in(const fs::path& inner, const std::string& outer) {
    if (outer.empty()) return false;
    const std::wstring folder = fs::path(file_path(outer)).lexically_normal().native();
    const std::wstring path = inner.lexically_normal().native();
    return path.size() >= folder.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL &&
           (path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\');
}

// Whether a file can be made in `folder`: a probe file, gone again when it is closed.
bool takes_a_file(const fs::path& folder) {
    const fs::path probe = folder / L"lanhe-monitor-probe.tmp";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool make_folder(const std::string& folder, std::ostream& errors) {
    std::error_code error;
    const fs::path path = file_path(folder);
    fs::create_directories(path, error);
    if (!error && fs::is_directory(path, error)) return true;
    errors << folder << ": cannot make the folder: " << error.message() << "\n";
    return false;
}

}  // namespace

std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

std::string folder_end() {
    return "\\";
}

// The one running copy is found by a named mutex: its lock folder is the state folder.
LockFolders lock_folders(const UserFolders&, const std::string& state, const std::string&) {
    return {.instance = state, .short_folder = state};
}

// The roaming folder holds what the user set (it follows a roaming profile), the local one
// what the program keeps for itself on this machine; there is no runtime folder: the one
// running copy is found by a named mutex.
UserFolders user_folders_from_environment() {
    const std::string roaming = known_folder(FOLDERID_RoamingAppData);
    const std::string local = known_folder(FOLDERID_LocalAppData);
    return {.config = roaming, .state = local, .cache = local, .data = local, .runtime = {}};
}

// Under Program Files a user may not write (and a 64-bit program's writes are not redirected
// elsewhere), so a copy installed there keeps its files in the user's folders.
bool folder_is_writable(const std::string& folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(file_path(folder), error);
    if (error || !fs::is_directory(path, error)) return false;
    for (REFKNOWNFOLDERID system : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86})
        if (lies_in(path, known_folder(system))) return false;
    return takes_a_file(path);
}

std::optional<std::string> named_config_file(const std::string& current_folder) {
    const wchar_t* named = _wgetenv(L"LANHE_CONFIG");
    if (!named || !*named) return std::nullopt;
    const std::string name = path_name(named);
    if (is_absolute(name)) return name;
    return in_folder(current_folder, name);
}

// The user's folders under the profile are the user's alone by their access rights; a
// junction or link put there instead is not taken.
bool is_private_folder(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(file_path(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Restart.bat stays beside the executable, as the settings file does, where the user may
// write; else it goes to the state folder.
bool make_program_folders(ProgramFiles& files, std::ostream& errors) {
    bool all = make_folder(files.instance_folder, errors);
    if (!files.installed && !folder_is_writable(files.restart_folder)) {
        errors << files.restart_folder << ": cannot be written to; Restart.bat goes to "
               << files.instance_folder << "\n";
        files.restart_folder = files.instance_folder;
    }
    if (!files.installed) return all;
    for (const std::string& file : {files.settings_file, files.log_file})
        all = make_folder(path_name(file_path(file).parent_path()), errors) && all;
    return make_folder(files.voice_folder, errors) && all;
}

}  // namespace lanhe
