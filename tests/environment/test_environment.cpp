// Compiled into every test program, and set up before main, while the process has no other
// thread yet. Tests never wait for a sound card or a screen: unless the caller chose otherwise,
// sound goes to SDL's silent driver and windows to Qt's offscreen platform, in the test program
// and in every program it starts. Every test process gets a folder of its own, removed when it
// ends: its runtime folder ($XDG_RUNTIME_DIR, where sound servers and desktop libraries keep
// their files), its data folder ($XDG_DATA_HOME, where the program keeps its receipt ledger,
// never the user's own), its configuration, state and cache folders (where an installed
// program keeps its settings, its log and its announcements) and its current directory, where
// the program keeps sz.ini.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "test environment: %s: %s\n", what.c_str(), std::strerror(errno));
    std::_Exit(2);
}

std::string made_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/lanhe-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) give_up("cannot make a folder of its own from " + pattern);
    return pattern;
}

class TestEnvironment {
public:
    TestEnvironment() : folder_(made_folder()) {
        const std::string runtime = folder_ + "/runtime";
        const std::string work = folder_ + "/work";
        const std::string data = folder_ + "/data";
        if (::mkdir(runtime.c_str(), 0700) != 0)
            give_up("cannot make the runtime folder " + runtime);
        if (::mkdir(work.c_str(), 0700) != 0 || ::chdir(work.c_str()) != 0)
            give_up("cannot work in " + work);
        if (::mkdir(data.c_str(), 0700) != 0) give_up("cannot make the data folder " + data);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // Made by the program when it needs them.
        setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }

    // Threads some tests leave behind may still write here: what cannot go now stays.
    ~TestEnvironment() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

const TestEnvironment environment;

}  // namespace
