#include "voice/local_voice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "platform/disk_audio.h"
#include "text/encoding.h"
#include "wav_fields.h"

namespace lanhe {
namespace {

using testing::seconds_of;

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

// Nothing to say is no fault of the voice; a sentence spoken leaves no fault either.
TEST(LocalVoice, NothingToSayGivesNoSound) {
    for (const Text& text : {Text(), Text("   "), Text(" \r\n\t"), gbk("~~ ** ##")}) {
        Text fault = "left over";
        EXPECT_TRUE(local_voice_wav(text, &fault).empty()) << '"' << text << '"';
        EXPECT_TRUE(fault.empty()) << fault;
    }
    Text fault = "left over";
    EXPECT_FALSE(local_voice_wav(gbk("五"), &fault).empty());
    EXPECT_TRUE(fault.empty()) << fault;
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
