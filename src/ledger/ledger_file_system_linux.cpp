/*
 * Does the ledger's file work with POSIX calls. The renames and the folder call hand errno back as
 * a std::error_code, an empty one meaning success; what is made here shuts out group and others
 * from the start.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ledger/ledger_file_system.h"

namespace lanhe {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

// Without O_EXCL or O_TRUNC a file already there keeps its contents and mode; a failure is not
// reported here.
void make_private_file(const std::string& path) {
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
}

void narrow_to_owner(const std::string& file) {
    struct stat status {};
    // Mode 0644 has bits in 0077 and becomes 0600; 0400 has none and is left alone.
    if (::stat(file.c_str(), &status) == 0 && (status.st_mode & 0077) != 0)
        ::chmod(file.c_str(), status.st_mode & 0700);
}

std::error_code rename_new(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step, so a file that appears meanwhile is not
    // overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    return last_error();
}

std::error_code rename_over(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return last_error();
}

std::error_code make_private_folder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    return last_error();
}

bool at_file_size_limit(const std::string& path) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // The write that failed went past the limit by at most a few pages.
    constexpr rlim_t LARGEST_WRITE = 64 * 1024;
    // With a limit of 1048576 bytes, either file makes the answer true from 983040 bytes on.
    for (const char* companion : {"", "-wal"}) {
        struct stat status {};
        if (::stat((path + companion).c_str(), &status) == 0 &&
            static_cast<rlim_t>(status.st_size) + LARGEST_WRITE >= limit.rlim_cur)
            return true;
    }
    return false;
}

}  // namespace lanhe
