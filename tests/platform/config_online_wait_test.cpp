// [speech] online_wait_ms: how long an announcement waits for the online audio.
#include <gtest/gtest.h>

#include "platform/config_fixture.h"

namespace lanhe {
namespace {

// Loads one value per row and checks both the number kept and whether anything was reported: 0 to
// 60000 is taken as it stands, while a larger, negative, fractional or empty value gives a message
// and leaves 2500.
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
    // No accepted row uses 2500, so a good value that was not read would show.
    EXPECT_EQ(Config{}.speech.online_wait_ms, 2500);
    for (const auto& c : cases) {
        const auto [config, errors] =
            testing::load_config_text("[speech]\nonline_wait_ms = " + std::string(c.value) + "\n");
        EXPECT_EQ(config.speech.online_wait_ms, c.wait_ms) << c.value;
        EXPECT_EQ(!errors.empty(), c.problem) << c.value << ": " << errors;
    }
}

}  // namespace
}  // namespace lanhe
