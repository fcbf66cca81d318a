#include "platform/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "text/control_characters.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

int open_for_appending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

std::string local_time_stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03d", static_cast<int>(milliseconds));
    return stamp;
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Takes the last `bytes` of the file off again; false when even that fails.
bool cut_back(int file, ssize_t bytes) {
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    return end >= bytes && ::ftruncate(file, end - bytes) == 0;
}

// One write per line, so that lines of other writers (a second start logs too) never fall
// inside it; a line the disk takes only part of is cut back off, so that the next one does not
// continue it. A full disk loses log lines, never the program. The bytes the file grew by.
std::size_t write_line(int file, const std::string& line) {
    ssize_t written = 0;
    do {
        written = ::write(file, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written <= 0) return 0;
    if (static_cast<std::size_t>(written) == line.size()) return line.size();
    return cut_back(file, written) ? 0 : static_cast<std::size_t>(written);
}

}  // namespace

Log::~Log() {
    close_file();
}

bool Log::open(const std::string& path, LogLimits limits) {
    std::lock_guard lock(mutex_);
    close_file();
    path_ = path;
    limits_ = limits;
    file_ = open_for_appending(path);
    std::error_code error;
    const auto size = fs::file_size(path, error);
    size_ = error ? 0 : size;
    return file_ >= 0;
}

void Log::line(std::string_view category, const Text& text) {
    const std::string entry = local_time_stamp() + " [" + std::string(category) + "] " +
                              mark_control_characters(one_line(gbk_to_utf8(text))) + "\n";
    std::lock_guard lock(mutex_);
    if (file_ < 0) return;
    if (size_ > 0 && size_ + entry.size() > limits_.file_bytes) rotate();
    if (file_ < 0) return;
    size_ += write_line(file_, entry);
}

void Log::rotate() {
    close_file();
    std::error_code ignored;
    for (int older = limits_.files - 1; older >= 1; --older) {
        const std::string from = older == 1 ? path_ : path_ + "." + std::to_string(older - 1);
        fs::rename(from, path_ + "." + std::to_string(older), ignored);
    }
    if (limits_.files <= 1) fs::remove(path_, ignored);
    file_ = open_for_appending(path_);
    size_ = 0;
}

void Log::close_file() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
}

}  // namespace lanhe
