#pragma once
// The program's log: one line per event, with the local time, for answering "why was that
// payment not announced" after the fact. Kept to a few files of limited size: when the file
// would grow past its size it becomes ".1", the ".1" before it ".2", and so on. Any thread may
// write. Nothing secret (a secret, token, cookie or ticket) is ever handed to it.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_file.h"
#include "text/types.h"

namespace lanhe {

struct LogLimits {
    std::uintmax_t file_bytes = 1024 * 1024;
    int files = 3;  // the log itself and its older files
};

class Log {
public:
    // A log that writes nowhere until it is opened.
    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Writes from now on to `path` (file-system encoding), appending to what is there; the
    // file is readable by this user only (on Windows it takes the rights of its folder, the
    // user's own). False when it cannot be opened: the log then
    // writes nowhere and the program goes on.
    bool open(const std::string& path, LogLimits limits = {});

    // "2025-06-01 09:30:00.123 [category] text": `text` is GBK, as every text of the program,
    // and goes to the file as UTF-8, its line breaks made spaces so that one event is one
    // line whatever a reply held, and every other control character but the tab shown as
    // U+FFFD, so that a terminal showing the log obeys none of them.
    void line(std::string_view category, const Text& text);

    const std::string& path() const { return path_; }

private:
    void rotate();

    std::mutex mutex_;
    std::string path_;
    LogLimits limits_;
    LogFile file_;
    std::uintmax_t size_ = 0;
};

}  // namespace lanhe
