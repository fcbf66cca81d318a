/*
 * Writes a string to a regular file through POSIX calls: write_regular_file opens the path, checks
 * what it got, empties it and lets write_whole send the data, and the first failure becomes the
 * error text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// Continues after short writes and signals until no data is left; empty data succeeds at once.
bool write_whole(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

Done<LedgerError> write_regular_file(const std::string& file, const std::string& content) {
    const auto refused = [](Text why) {
        return Failure<LedgerError>{LedgerError::not_written, why};
    };
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return refused(errno == ENXIO
                           ? Text("a FIFO without a reader: only a regular file is written")
                           : utf8_to_gbk(std::strerror(errno)));
    struct stat info {};
    Text problem;
    // The order matters: ftruncate runs only once fstat has confirmed a regular file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "not a regular file: only a regular file is written";
    else if (::ftruncate(fd, 0) != 0 || !write_whole(fd, content))
        problem = utf8_to_gbk(std::strerror(errno));
    // Runs on success and failure alike, so the descriptor is not leaked.
    if (::close(fd) != 0 && problem.empty()) problem = utf8_to_gbk(std::strerror(errno));
    if (!problem.empty()) return refused(problem);
    return Done<LedgerError>::done();
}

}  // namespace lanhe
