#pragma once
// Sets an environment variable for the life of the object (null: removes it) and puts the old
// value back. Changing the environment is unsafe while another thread may read it, so a test
// does it only while its process runs no other thread: ctest runs each test in a process of
// its own, and a run of the whole program with threads left by earlier tests skips the test.
#include <dirent.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lanhe::test {

// The threads of this process.
inline int running_threads() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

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

    void set(const char* value) {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace lanhe::test
