// The winmm output, as far as a machine can show it without ears: what is no sound is refused,
// a WAV and an MP3 either play out or are reported as not started (wine may have no sound
// driver), no call outlasts its limit, and a player's new sound halts its previous one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond the call limit below: a call that reaches it waited for a driver that hangs.
constexpr auto HUNG = 8s;
const AudioOutputOptions OPTIONS{.call_limit = 2s};

void put(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
}

void put(Bytes& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(tag[i]));
}

// A sine tone as a WAV file of 16-bit mono samples.
Bytes tone_wav(double seconds, double frequency = 440) {
    constexpr int RATE = 22050;
    const auto count = std::uint32_t(seconds * RATE);
    Bytes wav;
    put(wav, "RIFF");
    put(wav, 36 + count * 2, 4);
    put(wav, "WAVE");
    put(wav, "fmt ");
    put(wav, 16, 4);
    put(wav, 1, 2);  // PCM
    put(wav, 1, 2);  // mono
    put(wav, RATE, 4);
    put(wav, RATE * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    put(wav, "data");
    put(wav, count * 2, 4);
    for (std::uint32_t i = 0; i < count; ++i)
        put(wav,
            std::uint16_t(
                std::int16_t(8000 * std::sin(2 * std::numbers::pi * frequency * i / RATE))),
            2);
    return wav;
}

Bytes tone_mp3() {
    std::ifstream file(LANHE_SOURCE_DIR "/tests/platform/data/tone.mp3", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

bool quiet_within(AudioOutput& output, std::chrono::milliseconds limit) {
    return test::wait_until([&] { return !output.playing(); }, limit);
}

// Plays `sound`: either it starts and plays out, or the output says it did not start; either
// way well within the limit. True when it played.
bool plays_out_or_is_refused(AudioOutput& output, const Bytes& sound) {
    const auto start = Clock::now();
    const bool started = output.play(sound, "announcement");
    EXPECT_LT(Clock::now() - start, HUNG);
    if (started) {
        EXPECT_TRUE(quiet_within(output, 10s)) << "still playing";
    }
    return started;
}

TEST(AudioOutputWindows, BytesThatAreNoSoundAreRefused) {
    auto output = make_audio_output(OPTIONS);
    const std::string page = "<html><body>502 Bad Gateway</body></html>";
    Bytes header_only = tone_wav(0);
    const Bytes cases[] = {{},
                           Bytes(page.begin(), page.end()),
                           Bytes(4096, 0xFF),
                           header_only,
                           Bytes(header_only.begin(), header_only.begin() + 20)};
    for (const Bytes& sound : cases)
        EXPECT_FALSE(output->play(sound, "announcement")) << sound.size();
    EXPECT_FALSE(output->playing());
}

TEST(AudioOutputWindows, AWavPlaysOutOrIsReportedAsNotStarted) {
    auto output = make_audio_output(OPTIONS);
    const bool played = plays_out_or_is_refused(*output, tone_wav(0.3));
    std::cout << "WAV through waveOut: " << (played ? "played" : "not started") << "\n";
    // A file cut short plays what it holds.
    const Bytes wav = tone_wav(0.3);
    EXPECT_EQ(plays_out_or_is_refused(*output, Bytes(wav.begin(), wav.begin() + 44 + 1001)),
              played);
}

TEST(AudioOutputWindows, AnMp3PlaysOutOrIsReportedAsNotStarted) {
    const Bytes mp3 = tone_mp3();
    ASSERT_GT(mp3.size(), 1000u);
    auto output = make_audio_output(OPTIONS);
    output->set_volume(40);
    const bool played = plays_out_or_is_refused(*output, mp3);
    std::cout << "MP3 through MCI: " << (played ? "played" : "not started") << "\n";
}

// A long tone halted by a short one of the same player is quiet long before its own end; one
// of another player plays on.
TEST(AudioOutputWindows, NewSoundOfAPlayerHaltsItsPreviousOne) {
    auto output = make_audio_output(OPTIONS);
    if (!output->play(tone_wav(6), "announcement")) GTEST_SKIP() << "no sound device";
    EXPECT_TRUE(output->playing());
    ASSERT_TRUE(output->play(tone_wav(0.2, 660), "announcement"));
    EXPECT_TRUE(quiet_within(*output, 3s)) << "the first tone played on";

    ASSERT_TRUE(output->play(tone_wav(6), "phrase one"));
    ASSERT_TRUE(output->play(tone_wav(0.2, 660), "phrase two"));
    EXPECT_FALSE(quiet_within(*output, 1s)) << "the other player's tone was halted";
    output->set_device("");  // a change of device halts everything
    output->set_device("no such device");
    EXPECT_TRUE(quiet_within(*output, 3s));
}

TEST(AudioOutputWindows, TheVolumeIsKeptWithinItsRange) {
    auto output = make_audio_output(OPTIONS);
    EXPECT_EQ(output->volume(), 100);
    output->set_volume(250);
    EXPECT_EQ(output->volume(), 100);
    output->set_volume(-3);
    EXPECT_EQ(output->volume(), 0);
    output->set_volume(35);
    EXPECT_EQ(output->volume(), 35);
}

// The devices by name; an unknown name plays on the default device, as the empty name does.
TEST(AudioOutputWindows, TheDeviceIsChosenByName) {
    auto output = make_audio_output(OPTIONS);
    const std::vector<std::string> names = output->device_names();
    std::cout << names.size() << " sound devices\n";
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
    const bool on_default = plays_out_or_is_refused(*output, tone_wav(0.1));
    output->set_device("no such device");
    EXPECT_EQ(plays_out_or_is_refused(*output, tone_wav(0.1)), on_default);
    if (!names.empty()) {
        output->set_device(names.front());
        plays_out_or_is_refused(*output, tone_wav(0.1));
    }
}

}  // namespace
}  // namespace lanhe
