#pragma once
// Sets an environment variable for the life of the object (null: removes it) and puts the old
// value back. Changing the environment is unsafe while another thread may read it, so a test
// does it only while its process runs no other thread: ctest runs each test in a process of
// its own, and a run of the whole program with threads left by earlier tests skips the test.
#ifdef _WIN32
// clang-format off: the thread list's header needs the system's before it
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dirent.h>
#endif
#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lanhe::test {

// The threads of this process.
#ifdef _WIN32
inline int running_threads() {
    const HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(threads);
    return count;
}
#else
inline int running_threads() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}
#endif

// For the start of a test that changes the environment.
#define LANHE_SKIP_UNLESS_ALONE()                                                          \
    if (::lanhe::test::running_threads() != 1)                                             \
    GTEST_SKIP() << "changes the environment, so it runs only in a process of one thread " \
                    "(as ctest runs it)"

class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvironmentSetting() { set(old_ ? old_->c_str() : nullptr); }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

    // Windows keeps no empty setting: one set to "" is removed, which the program reads the
    // same as unset.
    void set(const char* value) {
#ifdef _WIN32
        ::_putenv_s(name_.c_str(), value ? value : "");
#else
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace lanhe::test
