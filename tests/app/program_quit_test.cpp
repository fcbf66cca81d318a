// The real executable against the sandbox: signed in, then ended by the user while its
// sync check is held open.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/sandbox_process.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The exit status of `pid` once it has ended within `limit`; -1 if it is still running.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

class ProgramQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lanhe-quit-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A copy of its own, so that what it keeps beside itself stays in the test's folder.
        program_ = folder_ / "lanhe-monitor";
        fs::copy_file(LANHE_BINARY_DIR "/src/app/lanhe-monitor", program_);
        fs::permissions(program_, fs::perms::owner_all);
        sandbox_ = std::make_unique<testing::SandboxProcess>();  // holds as the service does
        ASSERT_TRUE(sandbox_->ready());
    }
    void TearDown() override {
        if (pid_ > 0 && wait_for_exit(pid_, 0ms) == -1) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        sandbox_.reset();
        fs::remove_all(folder_);
    }

    void start_program() {
        // Everything the child needs is made before the fork: after it, only exec.
        std::vector<std::string> environment = {
            "LANHE_CONFIG=" + sandbox_->config_path(),
            "LANHE_GREETING_PAUSE_MS=0",
            "TMPDIR=" + folder_.string(),
            "QT_QPA_PLATFORM=offscreen",
            "SDL_AUDIODRIVER=dummy",
        };
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const bool replaced = entry.rfind("LANHE_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 ||
                                  entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
                                  entry.rfind("SDL_AUDIODRIVER=", 0) == 0;
            if (!replaced) {
                environment.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string path = program_.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::execve(path.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }

    fs::path folder_;
    fs::path program_;
    std::unique_ptr<testing::SandboxProcess> sandbox_;
    pid_t pid_ = -1;
};

// The first request to `path_end` that the sandbox holds unanswered, once there is one.
std::optional<testing::LoggedRequest> held_request(testing::SandboxControl& control,
                                                   const std::string& path_end) {
    std::optional<testing::LoggedRequest> held;
    test::wait_until([&] {
        for (const testing::LoggedRequest& request : control.requests_to(path_end)) {
            if (request.replied_ms == 0) {
                held = request;
                return true;
            }
        }
        return false;
    });
    return held;
}

// The request of that sequence number as the sandbox logs it now.
testing::LoggedRequest logged(testing::SandboxControl& control, long seq) {
    for (const testing::LoggedRequest& request : control.requests(seq - 1)) {
        if (request.seq == seq) {
            return request;
        }
    }
    return {};
}

// Only a hang guard: whether the program waited for the sandbox is told by the log's order.
constexpr auto EXIT_LIMIT = 20s;

TEST_F(ProgramQuitTest, QuitDuringAHeldSyncCheckSignsOutAndEndsWithZero) {
    start_program();
    testing::SandboxControl& control = sandbox_->control();
    ASSERT_TRUE(control.wait_for_request("/login", 10s));
    ASSERT_TRUE(control.confirm());
    const auto check = held_request(control, "/synccheck");
    ASSERT_TRUE(check);

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(wait_for_exit(pid_, EXIT_LIMIT), 0);

    const auto logouts = control.requests_to("/webwxlogout");
    ASSERT_EQ(logouts.size(), 1u);
    // The sign-out came while the check was still held: it is what ended the check (which the
    // sandbox answers as it wakes, perhaps after the program has gone).
    double check_replied = 0;
    ASSERT_TRUE(test::wait_until(
        [&] { return (check_replied = logged(control, check->seq).replied_ms) != 0; }));
    EXPECT_GE(check_replied, logouts[0].received_ms);
    EXPECT_FALSE(fs::exists(folder_ / "sz.ini"));  // a normal run writes no settings
    EXPECT_EQ(control.violation_count(), 0);
}

TEST_F(ProgramQuitTest, QuitDuringAHeldLoginPollEndsWithZero) {
    start_program();
    testing::SandboxControl& control = sandbox_->control();
    const auto poll = held_request(control, "/login");
    ASSERT_TRUE(poll);

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(wait_for_exit(pid_, EXIT_LIMIT), 0);
    // The program did not wait for the poll's answer: the sandbox holds it still.
    EXPECT_EQ(logged(control, poll->seq).replied_ms, 0);
}

}  // namespace
}  // namespace lanhe
