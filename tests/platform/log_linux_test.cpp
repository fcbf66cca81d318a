// The log on Linux: a file of this user's alone, and a disk that fills up in mid-line.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_folder.h"
#include "platform/log.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using test::lines_of;

class LinuxLog : public test::LogFolder {};

TEST_F(LinuxLog, TheFileIsReadableByThisUserOnly) {
    Log log;
    ASSERT_TRUE(log.open(path.string()));
    log.line("start", "first");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A disk that takes only part of a line (a file-size limit stands for the full disk): the
// part is cut back off, and the next line starts a line of its own.
TEST_F(LinuxLog, ALineTheDiskTakesOnlyPartOfIsNotLeftInTheFile) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        Log log;
        if (!log.open(path.string())) ::_exit(2);
        log.line("start", "a whole line");
        const rlimit limit{.rlim_cur = static_cast<rlim_t>(fs::file_size(path) + 10),
                           .rlim_max = RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        log.line("receipt", "this line does not fit on the disk");
        const rlimit free{.rlim_cur = RLIM_INFINITY, .rlim_max = RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &free);
        log.line("end", "room again");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("[start] a whole line")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("[end] room again")) << lines[1];
    EXPECT_EQ(lines[1].find("receipt"), std::string::npos);
}

}  // namespace
}  // namespace lanhe
