// [alerts] remind_minutes: the minutes between reminders while not signed in.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

TEST(ConfigRemindMinutes, ReadsMinutesWithZeroForNoneAndKeepsTheDefaultForABadValue) {
    const struct {
        const char* value;
        int minutes;
        bool problem;
    } cases[] = {
        {"5", 5, false},   {"0", 0, false}, {"1440", 1440, false},
        {"1441", 3, true}, {"-1", 3, true}, {"2.5", 3, true},
        {"", 3, true},     {"3m", 3, true}, {"99999999999999999999", 3, true},
    };
    const fs::path file =
        fs::temp_directory_path() / ("lanhe-config-remind-" + std::to_string(::getpid()) + ".ini");
    EXPECT_EQ(Config{}.alerts.remind_minutes, 3);
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << "[alerts]\nremind_minutes = " << c.value << "\n";
        std::ostringstream errors;
        const Config config = load_config(file.string(), errors);
        EXPECT_EQ(config.alerts.remind_minutes, c.minutes) << c.value;
        EXPECT_EQ(!errors.str().empty(), c.problem) << c.value << ": " << errors.str();
    }
    fs::remove(file);
}

}  // namespace
}  // namespace lanhe
