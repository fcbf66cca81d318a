/*
 * Keeps the session folder private and reads or removes the file in it. Reading opens the file
 * first and checks owner, mode and size on the open descriptor, so the file checked is the file
 * read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/program_files.h"
#include "session/session_file.h"

namespace lanhe {

bool make_session_folder(const std::string& folder) {
    // Starts behind a leading slash: "/a/b/c" makes "/a" and "/a/b" here. Folders that exist are
    // left as they are.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
    // mkdir sets no mode on an existing folder, so one of this user's is narrowed here; lstat
    // keeps a link from passing as a folder.
    if (!is_private_folder(folder)) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            status.st_uid == ::geteuid())
            ::chmod(folder.c_str(), 0700);
    }
    return is_private_folder(folder);
}

KeptText read_session_file(const std::string& file) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; O_NOFOLLOW makes a link
    // at the end of the path fail with ELOOP.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return KeptText::success(std::nullopt);
        if (errno == ELOOP)
            return KeptText::failure(SessionError::unsafe_file, "the session file is a link");
        return KeptText::failure(SessionError::unreadable, "the session file cannot be read");
    }
    struct stat status {};
    const char* wrong = nullptr;
    SessionError code = SessionError::unsafe_file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        wrong = "the session file is no plain file";
    else if (status.st_uid != ::geteuid())
        wrong = "the session file is another user's";
    else if ((status.st_mode & 077) != 0)
        wrong = "the session file may be read by others";
    else if (static_cast<std::size_t>(status.st_size) > MAX_STORED_SESSION_BYTES) {
        wrong = "the stored session is too long";
        code = SessionError::not_a_session;
    }
    Text text;
    if (!wrong) {
        // The buffer bounds the read even if the file grows after fstat.
        text.resize(MAX_STORED_SESSION_BYTES + 1);
        std::size_t have = 0;
        // Short reads continue where the last one ended; a failed read becomes 0, so -1 is never
        // added to the length.
        for (ssize_t got = 1; got > 0 && have < text.size(); have += static_cast<std::size_t>(got))
            if ((got = ::read(fd, text.data() + have, text.size() - have)) < 0) got = 0;
        text.resize(have);
    }
    ::close(fd);
    if (wrong) return KeptText::failure(code, wrong);
    return KeptText::success(std::move(text));
}

void remove_session_file(const std::string& file) {
    ::unlink(file.c_str());
}

}  // namespace lanhe
