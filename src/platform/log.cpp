/*
 * Each entry is built in full before the mutex is taken, then written under it. The byte count
 * that decides on rotation starts from the file's size at opening, grows by what each append
 * reports and returns to zero when the files move on. While no file is open, entries are dropped.
 */
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/file_names.h"
#include "text/control_characters.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

Log::~Log() = default;

bool Log::open(const std::string& path, LogLimits limits) {
    std::lock_guard lock(mutex_);
    path_ = path;
    limits_ = limits;
    const bool opened = file_.open(path);
    std::error_code error;
    const auto size = fs::file_size(file_path(path), error);
    size_ = error ? 0 : size;
    return opened;
}

void Log::line(std::string_view category, const Text& text) {
    // Line breaks become spaces before the control characters are marked; the other way round they
    // would be marked too.
    const std::string entry = local_time_stamp() + " [" + std::string(category) + "] " +
                              mark_control_characters(one_line(gbk_to_utf8(text))) + "\n";
    std::lock_guard lock(mutex_);
    if (!file_.is_open()) return;
    // An empty file takes an entry of any length, since moving it on would gain no room. With a
    // limit of 1000, a file of 950 bytes still takes 50 but moves on for 51.
    if (size_ > 0 && size_ + entry.size() > limits_.file_bytes) rotate();
    if (!file_.is_open()) return;
    size_ += file_.append(entry);
}

void Log::rotate() {
    file_.close();
    std::error_code ignored;
    // The oldest goes first, so no file lands on one still to be moved: with three files ".1"
    // replaces ".2", then the log becomes ".1".
    for (int older = limits_.files - 1; older >= 1; --older) {
        const std::string from = older == 1 ? path_ : path_ + "." + std::to_string(older - 1);
        fs::rename(file_path(from), file_path(path_ + "." + std::to_string(older)), ignored);
    }
    if (limits_.files <= 1) fs::remove(file_path(path_), ignored);
    file_.open(path_);
    size_ = 0;
}

}  // namespace lanhe
