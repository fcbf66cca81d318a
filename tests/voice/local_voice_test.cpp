#include "voice/local_voice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "platform/disk_audio.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

std::uint32_t number_at(const Bytes& wav, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | wav[at + std::size_t(i)];
    return value;
}

double seconds_of(const Bytes& wav) {
    return double(number_at(wav, 40, 4)) / number_at(wav, 28, 4);
}

TEST(LocalVoice, WavFileOfSamplesHasTheStandardLayout) {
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

TEST(LocalVoice, SpeaksAMandarinSentence) {
    const Bytes wav = local_voice_wav(gbk("微信收款到账一十二点五元，欢迎再次光临！"));
    ASSERT_GT(wav.size(), 44u);
    // Eighteen syllables take a few seconds.
    EXPECT_GT(seconds_of(wav), 2.5);
    EXPECT_LT(seconds_of(wav), 12.0);
}

// The samples are all the program takes: espeak-ng gets no sound device, so it neither
// connects to a sound server nor leaves the client's folder in the runtime folder, which the
// test environment gives each test process of its own.
TEST(LocalVoice, SpeaksWithoutOpeningASoundDevice) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    ASSERT_GT(local_voice_wav(gbk("登陆成功")).size(), 44u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(runtime) / "pulse"));
}

// Signs are left out of what is read; words, numbers and pauses stay.
TEST(LocalVoice, SignsAreNotRead) {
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

TEST(LocalVoice, NothingToSayGivesNoSound) {
    for (const Text& text : {Text(), Text("   "), Text(" \r\n\t"), gbk("~~ ** ##")})
        EXPECT_TRUE(local_voice_wav(text).empty()) << '"' << text << '"';
}

TEST(LocalVoice, SpeaksOnSeveralThreadsAtOnce) {
    std::vector<std::future<Bytes>> speeches;
    for (int i = 0; i < 4; ++i)
        speeches.push_back(
            std::async(std::launch::async, [] { return local_voice_wav(gbk("登陆成功")); }));
    // espeak-ng's pauses vary a little from one call to the next.
    for (auto& speech : speeches) EXPECT_NEAR(seconds_of(speech.get()), 1.0, 0.6);
}

TEST(LocalVoice, IsHeardThroughTheAudioOutput) {
    testing::DiskAudio disk;
    auto output = make_sdl_audio_output();
    ASSERT_TRUE(output->play(local_voice_wav(gbk("一十二点五")), "announcement"));
    ASSERT_TRUE(testing::wait_until_quiet(*output));
    output.reset();
    EXPECT_GT(disk.stats().loud_ms, 500);
}

}  // namespace
}  // namespace lanhe
