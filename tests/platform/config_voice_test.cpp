// [speech] voice: what speaks a receipt, the service's sentence or the cached clips.
#include <gtest/gtest.h>

#include "platform/config_fixture.h"

namespace lanhe {
namespace {

// Loads one voice per row and checks the choice kept and whether anything was reported. Case does
// not matter, but the whole word must match: "segments2" is refused.
TEST(ConfigVoice, ReadsSentenceOrSegmentsAndKeepsTheDefaultForAnythingElse) {
    using enum AnnouncementVoice;
    const struct {
        const char* value;
        AnnouncementVoice voice;
        bool problem;
    } cases[] = {
        {"segments", segments, false}, {"Segments", segments, false}, {"sentence", sentence, false},
        {"", sentence, true},          {"clips", sentence, true},     {"segments2", sentence, true},
    };
    // With sentence as the default, the segments rows prove that the key is read, and the bad rows
    // differ from the good sentence row only in the message.
    EXPECT_EQ(Config{}.speech.voice, sentence);
    for (const auto& c : cases) {
        const auto [config, errors] =
            testing::load_config_text("[speech]\nvoice = " + std::string(c.value) + "\n");
        EXPECT_EQ(config.speech.voice, c.voice) << c.value;
        EXPECT_EQ(!errors.empty(), c.problem) << c.value << ": " << errors;
    }
}

}  // namespace
}  // namespace lanhe
