// Reading a clip's WAV: only 16-bit mono PCM with sound in it, whatever the file claims.
#include <gtest/gtest.h>

#include <cmath>

#include "text/encoding.h"
#include "voice/local_voice.h"
#include "voice/local_voice_here.h"
#include "voice/wav_clip.h"

namespace lanhe {
namespace {

Bytes tone_wav(int rate = 16000) {
    std::vector<std::int16_t> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(std::lround(8000 * std::sin(double(i) / 5)));
    return wav_from_samples(samples, rate);
}

Bytes with_number(Bytes wav, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) wav.at(at + std::size_t(i)) = std::uint8_t(value >> (8 * i));
    return wav;
}

TEST(WavClip, ReadsSixteenBitMonoAndKeepsWhatAFileCutShortHolds) {
    const auto pcm = read_wav(tone_wav());
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->rate, 16000);
    EXPECT_EQ(pcm->samples.size(), 1600u);
    const Bytes wav = tone_wav();
    const auto cut = read_wav(Bytes(wav.begin(), wav.begin() + 44 + 801));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 400u);
    if (testing::local_voice_missing().empty()) {
        EXPECT_TRUE(read_wav(local_voice_wav(gbk("五"))));
    }
}

TEST(WavClip, AnythingElseIsNoClip) {
    const Bytes wav = tone_wav();
    const std::vector<Bytes> cases = {
        {},
        Bytes(wav.begin(), wav.begin() + 43),
        with_number(wav, 20, 3, 2),               // floating point samples
        with_number(wav, 22, 2, 2),               // two channels
        with_number(wav, 34, 8, 2),               // 8-bit samples
        with_number(wav, 24, 4000, 4),            // a rate no voice has
        with_number(wav, 24, 0xFFFFFFFF, 4),      //
        with_number(wav, 16, 0xFFFFFFF0, 4),      // a format chunk past the end of the file
        with_number(wav, 36, 0x61746164 + 1, 4),  // no data chunk
        with_number(wav, 8, 0x45564157 + 1, 4),   // not WAVE
        wav_from_samples(std::vector<std::int16_t>(16000, 200), 16000),  // a hum, no words
    };
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_FALSE(read_wav(cases[k])) << k;
}

}  // namespace
}  // namespace lanhe
