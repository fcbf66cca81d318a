#pragma once
// The log's file, open for adding lines at its end: each line goes to the end in one write,
// wherever another writer (a second start logs too) has put the end meanwhile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lanhe {

class LogFile {
public:
    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `path` (file-system encoding) for appending, made when missing and then readable
    // by this user only; false when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return handle_ != CLOSED; }

    // Adds `line` at the end of the file; a line the disk takes only part of is cut back off,
    // so that the next one does not continue it. The bytes the file grew by.
    std::size_t append(const std::string& line);

private:
    static constexpr std::intptr_t CLOSED = -1;
    std::intptr_t handle_ = CLOSED;  // the file descriptor, or on Windows the file's handle
};

}  // namespace lanhe
