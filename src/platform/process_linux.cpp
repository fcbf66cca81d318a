#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

namespace lanhe {
namespace {

// Closes every descriptor from 3 on except `keep`, in the child before exec.
void close_other_files(int keep) {
    if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
    if (close_range(static_cast<unsigned>(keep) + 1, UINT_MAX, 0) == 0) return;
    // Kernels without close_range: the usual limit of open files.
    for (int fd = 3; fd < 4096; ++fd)
        if (fd != keep) close(fd);
}

// In the detached grandchild: set up its surroundings and run the program; on failure the
// error number goes back through `report`.
[[noreturn]] void run_detached(const char* program, char* const* argv, const char* directory,
                               int report) {
    int error = 0;
    if (chdir(directory) != 0) {
        error = errno;
    } else {
        const int null_file = open("/dev/null", O_RDWR);
        if (null_file < 0) {
            error = errno;
        } else {
            for (int stream = 0; stream < 3; ++stream) dup2(null_file, stream);
            close_other_files(report);
            execv(program, argv);
            error = errno;
        }
    }
    [[maybe_unused]] const auto written = write(report, &error, sizeof error);
    _exit(127);
}

}  // namespace

bool start_detached_process(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_directory) {
    // Everything the child needs is made before the fork: after it only plain system calls
    // are safe in a process with threads.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle process leaves at once, so the program is nobody's child here.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0)
            run_detached(program.c_str(), argv.data(), working_directory.c_str(), report[1]);
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // The report pipe closes without a word when exec succeeds.
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string executable_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool terminate_process(const int* process_id) {
    if (!process_id) _exit(0);
    return kill(*process_id, SIGKILL) == 0;
}

void ignore_file_size_signal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace lanhe
