// [speech] voice: what speaks a receipt, the service's sentence or the cached clips.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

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
    const fs::path file =
        fs::temp_directory_path() / ("lanhe-config-voice-" + std::to_string(::getpid()) + ".ini");
    EXPECT_EQ(Config{}.speech.voice, sentence);
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << "[speech]\nvoice = " << c.value << "\n";
        std::ostringstream errors;
        const Config config = load_config(file.string(), errors);
        EXPECT_EQ(config.speech.voice, c.voice) << c.value;
        EXPECT_EQ(!errors.str().empty(), c.problem) << c.value << ": " << errors.str();
    }
    fs::remove(file);
}

}  // namespace
}  // namespace lanhe
