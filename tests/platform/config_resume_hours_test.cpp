// [session] resume_hours: how old a stored session may be and still be resumed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Writes one value per row into a single temporary file, loads it and checks the hours kept and
// whether anything was reported. Both ends of the range, 0 and 720 (30 days), are accepted.
TEST(ConfigResumeHours, ReadsHoursWithZeroForNeverAndKeepsTheDefaultForABadValue) {
    const struct {
        const char* value;
        int hours;
        bool problem;
    } cases[] = {
        {"5", 5, false},   {"0", 0, false},  {"720", 720, false},
        {"721", 12, true}, {"-1", 12, true}, {"2.5", 12, true},
        {"", 12, true},    {"3h", 12, true}, {"99999999999999999999", 12, true},
    };
    // The process id keeps test runs at the same time from sharing the file.
    const fs::path file =
        fs::temp_directory_path() / ("lanhe-config-resume-" + std::to_string(::getpid()) + ".ini");
    EXPECT_EQ(Config{}.session.resume_hours, 12);
    for (const auto& c : cases) {
        // The unnamed stream truncates the last row's text and closes at the end of the statement,
        // before load_config opens the file.
        std::ofstream(file, std::ios::binary) << "[session]\nresume_hours = " << c.value << "\n";
        std::ostringstream errors;
        const Config config = load_config(file.string(), errors);
        EXPECT_EQ(config.session.resume_hours, c.hours) << c.value;
        EXPECT_EQ(!errors.str().empty(), c.problem) << c.value << ": " << errors.str();
    }
    fs::remove(file);
}

}  // namespace
}  // namespace lanhe
