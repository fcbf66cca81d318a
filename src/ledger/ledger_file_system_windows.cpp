/*
 * Does the ledger's file work through the wide Win32 calls, so the names they take pass through
 * wide_name first. The renames and the folder call return a std::error_code, empty on success;
 * narrowing and the size limit need no work here.
 */
#include <windows.h>

#include "ledger/ledger_file_system.h"

namespace lanhe {
namespace {

// Both Windows codes for a taken name become file_exists, which the Linux errno compares equal to
// as well, so callers need one test.
std::error_code last_error() {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace

std::wstring wide_name(const std::string& name) {
    const int size = static_cast<int>(name.size());
    // The first call only measures. With the size given, no closing zero is counted: the three
    // bytes of "收" give one unit, an empty name none.
    const int units = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
    std::wstring path(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), size, path.data(), units);
    return path;
}

// The ledger's folder under the user's own profile is the user's alone already: a file made
// there inherits its permissions.
void make_private_file(const std::string& path) {
    // OPEN_ALWAYS leaves the contents of an existing file alone, and the share flags let others
    // have it open meanwhile.
    const HANDLE made = CreateFileW(wide_name(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
}

void narrow_to_owner(const std::string&) {}

std::error_code rename_new(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(), 0)) return {};
    return last_error();
}

std::error_code rename_over(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return last_error();
}

std::error_code make_private_folder(const std::string& folder) {
    if (CreateDirectoryW(wide_name(folder).c_str(), nullptr)) return {};
    return last_error();
}

// Windows sets no limit on the size of a process's files.
bool at_file_size_limit(const std::string&) {
    return false;
}

}  // namespace lanhe
