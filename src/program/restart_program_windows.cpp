/*
 * Supplies the Windows half of a restart: the batch file's text, and its start as a detached
 * process under the system's cmd.exe. Paths pass through file_path to become wide for the Windows
 * calls and come back through path_name. installed_program_paths has no fixed place to offer here,
 * so its list is empty.
 */
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_names.h"
#include "platform/process.h"
#include "program/restart_program.h"

namespace lanhe {

const std::string RESTART_SCRIPT = "Restart.bat";

Text short_path_name(const Text& name) {
    const std::wstring path = file_path(file_name_from_text(name)).native();
    // With no buffer the call gives the size needed, terminating null included.
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return name;
    std::wstring short_path(size, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), short_path.data(), size);
    // Success gives the length without the null, so a result of `size` or more means the path no
    // longer fits.
    if (length == 0 || length >= size) return name;
    short_path.resize(length);
    return text_from_file_name(path_name(short_path));
}

std::string restart_script_text(const std::string& program_path, int count) {
    return restart_batch_text(text_from_file_name(program_path), count);
}

// The batch file goes to the system's own command interpreter, by its full path so that no
// cmd.exe of the current folder is taken instead.
bool start_restart_script(const std::string& script, const std::string& folder) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // A length of MAX_PATH or more is the size needed, and the buffer then holds no path.
    if (length == 0 || length >= MAX_PATH) return false;
    const std::string cmd = path_name(std::filesystem::path(system) / L"cmd.exe");
    return start_detached_process(cmd, {"/c", script}, folder);
}

bool is_program_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(file_path(path), error);
}

std::vector<std::string> installed_program_paths() {
    return {};
}

}  // namespace lanhe
