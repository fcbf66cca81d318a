/*
 * Puts new content in place by filling a temporary file and renaming it over the target. One
 * replace_file overload picks the mode and replace_linked_file resolves links first; both then
 * hand over to the overload that takes a mode, which does the writing. Failure reasons come from
 * errno, so not_written has to run before another system call can change it.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "text/encoding.h"

namespace lanhe {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINKS = 40;  // as the system follows them

// The file the links of this user's name, even one not there yet; nothing when a link on the
// way is another user's or they go round in a circle.
std::optional<std::string> through_links(const std::string& path) {
    fs::path file = path;
    for (int links = 0; links < MAX_LINKS; ++links) {
        struct stat info {};
        // A missing file ends the walk just as a plain one does, so a link may name a file still
        // to be made.
        if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file.string();
        std::error_code error;
        const fs::path target = fs::read_symlink(file, error);
        if (error || info.st_uid != ::geteuid()) return std::nullopt;
        // A relative target counts from the link's own folder: "/a/config.ini" pointing to
        // "../b/x" becomes "/a/../b/x".
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return std::nullopt;
}

// The system's reason for the last call's failure.
Failure<FileError> not_written(const char* step) {
    return {FileError::not_written, std::string(step) + ": " + utf8_to_gbk(std::strerror(errno))};
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        // Interrupted before a byte was written, so the same data is tried again.
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        // A write may take only part of the data; the rest goes in the next round.
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

Done<FileError> replace_file(const std::string& path, std::string_view content) {
    struct stat info {};
    mode_t mode = 0644;
    // stat follows a link, so the mode comes from the file it names, although the rename replaces
    // the link itself.
    if (::stat(path.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    }
    return replace_file(path, content, mode);
}

Done<FileError> replace_linked_file(const std::string& path, std::string_view content,
                                    unsigned mode) {
    const auto file = through_links(path);
    if (!file)
        return Done<FileError>::failure(FileError::foreign_link,
                                        "a link on the way is another user's, or links go round");
    return replace_file(*file, content, mode);
}

Done<FileError> replace_file(const std::string& path, std::string_view content, unsigned mode) {
    // Being in the same folder keeps the rename within one file system. mkostemp overwrites the
    // X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    // mkostemp makes the file 0600, so its content is private until fchmod sets `mode`.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return not_written("cannot make a new file beside it");
    Done<FileError> result = Done<FileError>::done();
    // The flush comes before the rename, so that a crash cannot leave the target's name on content
    // that never reached the disk.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !write_all(fd, content) || ::fsync(fd) != 0)
        result = not_written("cannot write the new file");
    // The descriptor is closed even after a failure, and the first failure's reason is kept.
    if (::close(fd) != 0 && result.ok()) result = not_written("cannot write the new file");
    if (result.ok() && ::rename(temp.c_str(), path.c_str()) != 0)
        result = not_written("cannot put the new file in its place");
    if (!result.ok()) ::unlink(temp.c_str());
    return result;
}

bool is_own_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace lanhe
