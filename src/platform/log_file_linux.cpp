#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log_file.h"

namespace lanhe {
namespace {

// Takes the last `bytes` of the file off again; false when even that fails.
bool cut_back(int file, ssize_t bytes) {
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    return end >= bytes && ::ftruncate(file, end - bytes) == 0;
}

}  // namespace

bool LogFile::open(const std::string& path) {
    close();
    handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return handle_ >= 0;
}

void LogFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = CLOSED;
}

// One write per line, so that lines of other writers never fall inside it. A full disk loses
// log lines, never the program.
std::size_t LogFile::append(const std::string& line) {
    const int file = static_cast<int>(handle_);
    ssize_t written = 0;
    do {
        written = ::write(file, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written <= 0) return 0;
    if (static_cast<std::size_t>(written) == line.size()) return line.size();
    return cut_back(file, written) ? 0 : static_cast<std::size_t>(written);
}

}  // namespace lanhe
