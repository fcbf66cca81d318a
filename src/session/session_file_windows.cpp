#include <windows.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_names.h"
#include "platform/program_files.h"
#include "session/session_file.h"

namespace lanhe {

// The user's folders under the profile are the user's alone by their access rights, which a
// new folder there takes from its parent.
bool make_session_folder(const std::string& folder) {
    std::error_code failed;
    std::filesystem::create_directories(file_path(folder), failed);
    return is_private_folder(folder);
}

// The file is opened without following a link or junction, so that one put in its place is
// refused instead of read.
KeptText read_session_file(const std::string& file) {
    const HANDLE handle =
        CreateFileW(file_path(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return KeptText::success(std::nullopt);
        return KeptText::failure(SessionError::unreadable, "the session file cannot be read");
    }
    BY_HANDLE_FILE_INFORMATION status{};
    const char* wrong = nullptr;
    SessionError code = SessionError::unsafe_file;
    if (!GetFileInformationByHandle(handle, &status))
        wrong = "the session file cannot be read";
    else if (status.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        wrong = "the session file is a link";
    else if (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        wrong = "the session file is no plain file";
    else if (status.nFileSizeHigh != 0 || status.nFileSizeLow > MAX_STORED_SESSION_BYTES) {
        wrong = "the stored session is too long";
        code = SessionError::not_a_session;
    }
    Text text;
    if (!wrong) {
        text.resize(MAX_STORED_SESSION_BYTES + 1);
        std::size_t have = 0;
        DWORD got = 1;
        while (got > 0 && have < text.size()) {
            if (!ReadFile(handle, text.data() + have, static_cast<DWORD>(text.size() - have), &got,
                          nullptr))
                got = 0;
            have += got;
        }
        text.resize(have);
    }
    CloseHandle(handle);
    if (wrong) return KeptText::failure(code, wrong);
    return KeptText::success(std::move(text));
}

void remove_session_file(const std::string& file) {
    DeleteFileW(file_path(file).c_str());
}

}  // namespace lanhe
