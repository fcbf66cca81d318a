// What the local voice reads of a text, and the WAV file it makes of samples: the same on
// every platform, whichever engine speaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "voice/local_voice.h"
#include "wav_fields.h"

namespace lanhe {
namespace {

using testing::number_at;

TEST(LocalVoiceText, WavFileOfSamplesHasTheStandardLayout) {
    const Bytes wav = wav_from_samples({0, 1000, -1000, 32767}, 22050);
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(number_at(wav, 4, 4), 36u + 8u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(number_at(wav, 20, 2), 1u);  // PCM
    EXPECT_EQ(number_at(wav, 22, 2), 1u);  // mono
    EXPECT_EQ(number_at(wav, 24, 4), 22050u);
    EXPECT_EQ(number_at(wav, 34, 2), 16u);
    EXPECT_EQ(0, std::memcmp(wav.data() + 36, "data", 4));
    EXPECT_EQ(number_at(wav, 40, 4), 8u);
    EXPECT_EQ(number_at(wav, 46, 2), 1000u);
    EXPECT_EQ(number_at(wav, 48, 2), std::uint32_t(std::uint16_t(-1000)));
}

// Signs are left out of what is read; words, numbers and pauses stay.
TEST(LocalVoiceText, SignsAreNotRead) {
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"谢谢老板~~", "谢谢老板  "},
        {"**12.5元**，欢迎！", "  12.5元  ，欢迎！"},
        {"#1 @王 <3 😀", " 1  王  3  "},
        {"ＡＢ１２ 100%", "ＡＢ１２ 100%"},
        {"\xFF坏", " 坏"},  // a broken byte
    };
    for (const auto& c : cases) EXPECT_EQ(speakable_text(c.text), c.read) << c.text;
}

}  // namespace
}  // namespace lanhe
