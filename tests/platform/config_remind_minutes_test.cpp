// [alerts] remind_minutes: the minutes between reminders while not signed in.
#include <gtest/gtest.h>

#include "platform/config_fixture.h"

namespace lanhe {
namespace {

// Loads one value per row and checks the minutes kept and whether anything was reported; both ends
// of the range, 0 and 1440 (one day), are accepted.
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
    EXPECT_EQ(Config{}.alerts.remind_minutes, 3);
    for (const auto& c : cases) {
        const auto [config, errors] =
            testing::load_config_text("[alerts]\nremind_minutes = " + std::string(c.value) + "\n");
        EXPECT_EQ(config.alerts.remind_minutes, c.minutes) << c.value;
        // For "3m" the number alone proves nothing, since a read that stopped at the "m" would
        // also give the default 3; the message tells the two apart.
        EXPECT_EQ(!errors.empty(), c.problem) << c.value << ": " << errors;
    }
}

}  // namespace
}  // namespace lanhe
