#include "platform/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/disk_audio.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::DiskAudio;
using testing::tone_wav;
using testing::wait_until_quiet;

// Channels play at half volume, so a tone of amplitude 0.4 peaks near 0.2 of full scale.
constexpr double AMPLITUDE = 0.4;
constexpr int SINGLE_PEAK = int(AMPLITUDE * 32767 / 2);

TEST(AudioOutput, PlayedSoundReachesTheDevice) {
    DiskAudio disk;
    auto output = make_audio_output();  // the platform's output: SDL2_mixer here
    EXPECT_TRUE(output->play(tone_wav(0.3, AMPLITUDE), "tone"));
    EXPECT_TRUE(output->playing());
    ASSERT_TRUE(wait_until_quiet(*output));
    output.reset();

    const auto stats = disk.stats();
    EXPECT_NEAR(stats.loud_ms, 300, 40);
    EXPECT_NEAR(stats.peak, SINGLE_PEAK, SINGLE_PEAK / 10);
}

// The volume takes effect at once, on the sound already playing too: a tone played at 50 and
// turned to 100 halfway peaks at full; one at 25 throughout peaks at a quarter; 0 is silent.
TEST(AudioOutput, TheVolumeIsAppliedAtOnce) {
    const struct {
        int first;
        int then;
        int peak;
    } cases[] = {{25, 25, SINGLE_PEAK / 4}, {50, 100, SINGLE_PEAK}, {0, 0, 0}};
    for (const auto& c : cases) {
        DiskAudio disk;
        auto output = make_sdl_audio_output();
        output->set_volume(c.first);
        EXPECT_EQ(output->volume(), c.first);
        ASSERT_TRUE(output->play(tone_wav(0.6, AMPLITUDE), "tone"));
        ASSERT_TRUE(test::wait_until([&] { return disk.stats().loud_ms > 0 || c.peak == 0; }));
        output->set_volume(c.then);
        ASSERT_TRUE(wait_until_quiet(*output));
        output.reset();
        EXPECT_NEAR(disk.stats(0).peak, c.peak, SINGLE_PEAK / 10 + 1) << c.first << "→" << c.then;
    }
    auto output = make_sdl_audio_output();
    output->set_volume(250);
    EXPECT_EQ(output->volume(), 100);
    output->set_volume(-3);
    EXPECT_EQ(output->volume(), 0);
}

// A device by name: an unknown one leaves the dummy device to stand in, and the default again
// plays through the real one.
TEST(AudioOutput, TheDeviceIsChosenByName) {
    DiskAudio disk;
    auto output = make_sdl_audio_output();
    const std::vector<std::string> names = output->device_names();
    ASSERT_FALSE(names.empty());  // the disk driver's own device
    output->set_device(names.front());
    EXPECT_TRUE(output->play(tone_wav(0.2, AMPLITUDE), "tone"));
    ASSERT_TRUE(wait_until_quiet(*output));
    output->set_device("no such device");
    EXPECT_TRUE(output->play(tone_wav(0.2, AMPLITUDE), "tone"));  // on the dummy
    ASSERT_TRUE(wait_until_quiet(*output));
    output.reset();
    EXPECT_NEAR(disk.stats().loud_ms, 200, 40);  // only the first reached the disk
}

TEST(AudioOutput, NewSoundOfAPlayerHaltsItsPreviousOne) {
    DiskAudio disk;
    auto output = make_sdl_audio_output();
    ASSERT_TRUE(output->play(tone_wav(1.5, AMPLITUDE), "announcement"));
    ASSERT_TRUE(output->playing());
    ASSERT_TRUE(output->play(tone_wav(0.4, AMPLITUDE, 660), "announcement"));
    ASSERT_TRUE(wait_until_quiet(*output));
    output.reset();

    // The second tone played whole, and alone; of the first only what came before it.
    const auto stats = disk.stats();
    EXPECT_GE(stats.last_loud_run_ms, 360);
    EXPECT_LT(stats.loud_ms, 1500) << "the first tone played out";
    EXPECT_NEAR(stats.peak, SINGLE_PEAK, SINGLE_PEAK / 10);
}

TEST(AudioOutput, SoundsOfOtherPlayersPlayAlongside) {
    DiskAudio disk;
    auto output = make_sdl_audio_output();
    ASSERT_TRUE(output->play(tone_wav(0.3, AMPLITUDE), "phrase one"));
    ASSERT_TRUE(output->play(tone_wav(0.3, AMPLITUDE, 557), "phrase two"));
    ASSERT_TRUE(wait_until_quiet(*output));
    output.reset();

    // The two tones add up instead of following each other (one after the other they would
    // sound for 600 ms at a single tone's peak). On a busy machine the second may start a
    // little late; tones of different pitch still add up while they overlap.
    const auto stats = disk.stats();
    EXPECT_GE(stats.loud_ms, 260);
    EXPECT_LT(stats.loud_ms, 450);
    EXPECT_GT(stats.peak, SINGLE_PEAK * 13 / 10);
}

TEST(AudioOutput, ManySoundsAtOnceAllStart) {
    auto output = make_sdl_audio_output();
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(output->play(tone_wav(0.5, 0.05), "phrase " + std::to_string(i))) << i;
}

TEST(AudioOutput, BytesThatAreNoSoundAreRefused) {
    auto output = make_sdl_audio_output();
    const std::string page = "<html><body>502 Bad Gateway</body></html>";
    const Bytes cases[] = {{}, Bytes(page.begin(), page.end()), Bytes(4096, 0xFF)};
    for (const Bytes& sound : cases)
        EXPECT_FALSE(output->play(sound, "announcement")) << sound.size();
    EXPECT_FALSE(output->playing());
    // A sound after the refused ones still plays.
    EXPECT_TRUE(output->play(tone_wav(0.1, AMPLITUDE), "announcement"));
}

// A machine without a sound card: the silent dummy device stands in, and the real device is
// tried again only after the retry interval. The interval runs on the machine's clock, so it
// is long enough that the tries before it cannot outlast it on a loaded machine.
TEST(AudioOutput, WithoutADeviceTheDummyStandsInAndTheDeviceIsRetriedLater) {
    constexpr auto RETRY_INTERVAL = 1500ms;
    auto missing = std::make_unique<testing::AudioDriver>("no-such-driver");
    auto output = make_sdl_audio_output({.retry_interval = RETRY_INTERVAL});
    const auto first_try = std::chrono::steady_clock::now();
    EXPECT_TRUE(output->play(tone_wav(0.05, AMPLITUDE), "announcement"));
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

    missing.reset();
    DiskAudio disk;  // a device turns up
    ASSERT_TRUE(wait_until_quiet(*output));
    EXPECT_TRUE(output->play(tone_wav(0.05, AMPLITUDE), "announcement"));
    if (std::chrono::steady_clock::now() - first_try < RETRY_INTERVAL) {
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy") << "tried again too soon";
    }

    // Once the interval has passed, a sound played while nothing else plays finds the device.
    ASSERT_TRUE(test::wait_until([&] {
        if (!wait_until_quiet(*output) || !output->play(tone_wav(0.05, AMPLITUDE), "announcement"))
            return false;
        return std::string(SDL_GetCurrentAudioDriver()) == "disk";
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - first_try, RETRY_INTERVAL);
    ASSERT_TRUE(wait_until_quiet(*output));
    output.reset();
    EXPECT_GT(disk.stats().loud_ms, 0);
}

}  // namespace
}  // namespace lanhe
