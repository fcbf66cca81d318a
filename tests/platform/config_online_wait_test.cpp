// [speech] online_wait_ms: how long an announcement waits for the online audio.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

TEST(ConfigOnlineWait, ReadsMillisecondsAndKeepsTheDefaultForABadValue) {
    const struct {
        const char* value;
        int wait_ms;
        bool problem;
    } cases[] = {
        {"1200", 1200, false}, {"0", 0, false},     {"60000", 60000, false},
        {"60001", 2500, true}, {"-5", 2500, true},  {"2.5", 2500, true},
        {"", 2500, true},      {"abc", 2500, true}, {"99999999999999999999", 2500, true},
    };
    const fs::path file = fs::temp_directory_path() /
                          ("lanhe-config-online-wait-" + std::to_string(::getpid()) + ".ini");
    EXPECT_EQ(Config{}.speech.online_wait_ms, 2500);
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << "[speech]\nonline_wait_ms = " << c.value << "\n";
        std::ostringstream errors;
        const Config config = load_config(file.string(), errors);
        EXPECT_EQ(config.speech.online_wait_ms, c.wait_ms) << c.value;
        EXPECT_EQ(!errors.str().empty(), c.problem) << c.value << ": " << errors.str();
    }
    fs::remove(file);
}

}  // namespace
}  // namespace lanhe
