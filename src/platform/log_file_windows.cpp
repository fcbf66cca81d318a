#include <windows.h>

#include "platform/file_names.h"
#include "platform/log_file.h"

namespace lanhe {
namespace {

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Takes the last `bytes` of the file off again; false when even that fails.
bool cut_back(HANDLE file, DWORD bytes) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < bytes) return false;
    LARGE_INTEGER end{};
    end.QuadPart = size.QuadPart - bytes;
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

// Others may read the log and rename it (a second copy moves it on when it is full) while
// this one holds it open. The file lies in the user's own folder, whose rights it takes.
bool LogFile::open(const std::string& path) {
    close();
    const HANDLE file = CreateFileW(file_path(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

void LogFile::close() {
    if (handle_ != CLOSED) CloseHandle(handle_of(handle_));
    handle_ = CLOSED;
}

// A write at the offset of all ones goes to the end of the file as it is at that moment.
std::size_t LogFile::append(const std::string& line) {
    const HANDLE file = handle_of(handle_);
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, &at_end);
    if (written == 0 || written == line.size()) return written;
    return cut_back(file, written) ? 0 : written;
}

}  // namespace lanhe
