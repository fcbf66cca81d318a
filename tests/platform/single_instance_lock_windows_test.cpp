// One running copy per user on Windows: the named mutex and the pipe, each test with names of
// its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/single_instance_lock.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

// Naming the lock after the test keeps tests that run at the same time off each other's mutex and
// pipe. It must be called inside a running test, since current_test_info() is null elsewhere.
std::string name_of_test() {
    return std::string("lanhe-monitor-test-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(WindowsSingleInstance, OneCopyHoldsTheLockUntilItGoes) {
    const std::string name = name_of_test();
    {
        SingleInstanceLock first(name);
        ASSERT_TRUE(first.acquire());
        SingleInstanceLock second(name);
        // Both locks are in one thread, where a repeated wait for a mutex already owned would
        // succeed, so the refusal cannot rest on such a wait alone.
        EXPECT_FALSE(second.acquire());
    }
    SingleInstanceLock after(name);
    EXPECT_TRUE(after.acquire());
}

// The relaunch waits for the copy it replaces to end; a copy that goes on is waited for only
// so long.
TEST(WindowsSingleInstance, AStartWaitsForTheCopyThatEnds) {
    const std::string name = name_of_test();
    auto ending = std::make_unique<SingleInstanceLock>(name);
    ASSERT_TRUE(ending->acquire());
    SingleInstanceLock later(name);
    EXPECT_FALSE(later.acquire(100ms));
    // The first lock is let go from another thread while this one waits. The jthread is declared
    // after the lock's pointer, so it is joined before that pointer is destroyed.
    std::jthread end([&] { ending.reset(); });
    EXPECT_TRUE(later.acquire(30s));
}

TEST(WindowsSingleInstance, ALaterStartAsksTheRunningCopyToShowItsWindow) {
    const std::string name = name_of_test();
    // Atomic, so that the callback may run on a thread other than the test's.
    std::atomic<int> shown = 0;
    SingleInstanceLock running(name);
    ASSERT_TRUE(running.acquire());
    ASSERT_TRUE(running.listen([&] { ++shown; }));
    for (int start = 1; start <= 3; ++start) {
        SingleInstanceLock later(name);
        EXPECT_FALSE(later.acquire());
        EXPECT_TRUE(later.ask_running_copy(10s)) << start;
        // The count is compared as soon as the request returns, so the running copy must answer
        // only after its callback has run.
        EXPECT_EQ(shown, start);
    }
}

TEST(WindowsSingleInstance, NoRunningCopyNoAnswer) {
    SingleInstanceLock later(name_of_test());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(later.ask_running_copy(200ms));
    // The limit is far above the 200 ms asked for, so a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(WindowsSingleInstance, ThePipeOfTheNameIsTheFirstCopysAlone) {
    const std::string name = name_of_test();
    SingleInstanceLock running(name);
    // Neither lock is acquired here: the pipe alone must refuse a second listener.
    ASSERT_TRUE(running.listen([] {}));
    SingleInstanceLock squatter(name);
    EXPECT_FALSE(squatter.listen([] {}));
}

// A start that sends no request, or a flood without a line end, is dropped at the limit, and
// the next start is answered.
TEST(WindowsSingleInstance, AStartThatSaysNothingUsefulIsDroppedAndTheNextAnswered) {
    const std::string name = name_of_test();
    std::atomic<int> shown = 0;
    SingleInstanceLock running(name, 300ms);
    ASSERT_TRUE(running.listen([&] { ++shown; }));
    // Widening char by char is right only for ASCII, which these names are.
    const std::wstring pipe_name = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
    // Three useless starts: nothing sent, 4096 bytes without a line end, and a complete line that
    // is not the request.
    for (const std::string& sent : {std::string(), std::string(4096, 'x'), std::string("hide\n")}) {
        ASSERT_TRUE(WaitNamedPipeW(pipe_name.c_str(), 10'000));
        const HANDLE pipe = CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (!sent.empty())
            WriteFile(pipe, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr);
        SingleInstanceLock later(name);
        // The useless connection is still open here, so the running copy has to drop it by its own
        // 300 ms limit.
        EXPECT_TRUE(later.ask_running_copy(10s)) << sent.size();
        CloseHandle(pipe);
    }
    // One call for each good request; the useless ones showed nothing.
    EXPECT_EQ(shown, 3);
}

TEST(WindowsSingleInstance, TheNameIsTheUsersInLettersAndDigits) {
    const std::string name = instance_name();
    EXPECT_TRUE(name.starts_with("lanhe-monitor-")) << name;
    EXPECT_GT(name.size(), std::string("lanhe-monitor-").size()) << name;
    // A backslash is not allowed in a pipe's name, and in a mutex's name it marks a namespace
    // prefix.
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
}

}  // namespace
}  // namespace lanhe
