#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_names.h"
#include "platform/random.h"
#include "platform/replace_file.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINKS = 40;
constexpr int NAME_TRIES = 16;  // fresh names tried before giving up on a folder

// A new file beside `path` for this process alone, `name` set to its name; none when the
// folder takes no file.
HANDLE new_temporary(const std::string& path, std::wstring& name) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        name = file_path(path + "." + random_text(6)).native();
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The system's reason for the last call's failure, in the system's language.
Failure<FileError> not_written(const char* step) {
    const DWORD error = GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring reason = message ? std::wstring(message, length) : std::wstring();
    LocalFree(message);
    while (!reason.empty() && (std::iswspace(reason.back()) || reason.back() == L'.'))
        reason.pop_back();
    const Text why = reason.empty() ? "error " + std::to_string(error)
                                    : utf8_to_gbk(path_name(fs::path(reason)));
    return {FileError::not_written, std::string(step) + ": " + why};
}

bool write_all(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        DWORD put = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
        if (!WriteFile(file, data.data(), size, &put, nullptr) || put == 0) return false;
        data.remove_prefix(put);
    }
    return true;
}

// The temporary with `content`, flushed to the disk, and its name; or why not (and no file
// left).
Outcome<std::wstring, FileError> written_temporary(const std::string& path,
                                                   std::string_view content) {
    std::wstring name;
    const HANDLE file = new_temporary(path, name);
    if (file == INVALID_HANDLE_VALUE) return not_written("cannot make a new file beside it");
    std::optional<Failure<FileError>> failed;
    if (!write_all(file, content) || !FlushFileBuffers(file))
        failed = not_written("cannot write the new file");
    if (!CloseHandle(file) && !failed) failed = not_written("cannot write the new file");
    if (!failed) return Outcome<std::wstring, FileError>::success(std::move(name));
    DeleteFileW(name.c_str());
    return *failed;
}

// A file the user has made read-only is not the program's to replace (Windows refuses it on
// its own; wine would let the move through).
Done<FileError> not_read_only(const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Done<FileError>::failure(FileError::not_written, "the file is read-only");
    return Done<FileError>::done();
}

Done<FileError> moved_over(const std::wstring& temporary, const std::wstring& target) {
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Done<FileError>::done();
    Failure<FileError> failed = not_written("cannot put the new file in its place");
    DeleteFileW(temporary.c_str());
    return failed;
}

}  // namespace

// An existing file is replaced through ReplaceFileW, which gives the new file the old one's
// access rights and attributes, as the Linux backend keeps its mode.
Done<FileError> replace_file(const std::string& path, std::string_view content) {
    const std::wstring target = file_path(path).native();
    if (auto writable = not_read_only(target); !writable.ok()) return writable;
    const auto temporary = written_temporary(path, content);
    if (!temporary.ok()) return temporary.as_failure();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool plain_file =
        attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain_file && ReplaceFileW(target.c_str(), temporary.value().c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return Done<FileError>::done();
    return moved_over(temporary.value(), target);
}

// Windows files have no mode: the new file takes the rights of its folder, which for the
// user's own folders are the user's alone.
Done<FileError> replace_file(const std::string& path, std::string_view content, unsigned) {
    const std::wstring target = file_path(path).native();
    if (auto writable = not_read_only(target); !writable.ok()) return writable;
    const auto temporary = written_temporary(path, content);
    if (!temporary.ok()) return temporary.as_failure();
    return moved_over(temporary.value(), target);
}

// Making a link on Windows takes an administrator or the developer mode, so a link in the
// user's folders is followed as one of the user's own.
Done<FileError> replace_linked_file(const std::string& path, std::string_view content,
                                    unsigned mode) {
    fs::path file = file_path(path);
    for (int links = 0; links < MAX_LINKS; ++links) {
        std::error_code error;
        if (!fs::is_symlink(file, error)) return replace_file(path_name(file), content, mode);
        const fs::path target = fs::read_symlink(file, error);
        if (error) break;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return Done<FileError>::failure(FileError::foreign_link,
                                    "a link on the way cannot be read, or links go round");
}

// The user's folders are the user's by their access rights; a link is not taken.
bool is_own_regular_file(const std::filesystem::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(fs::symlink_status(path, ignored));
}

}  // namespace lanhe
