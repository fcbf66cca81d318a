// The winmm output, as far as a machine can show it without ears: what is no sound is refused,
// a WAV and an MP3 either play out or are reported as not started (a machine may have no sound
// device), no call outlasts its limit, and a player's new sound halts its previous one. Under
// wine (scripts/wine-run.sh) the device is ALSA's null device, and what the last stream played
// is in the file LANHE_SOUND_FILE names, so there the samples that reached it are checked too.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <optional>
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
constexpr int PEAK = 8000;  // of the tones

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
                std::int16_t(PEAK * std::sin(2 * std::numbers::pi * frequency * i / RATE))),
            2);
    return wav;
}

Bytes tone_mp3() {
    std::ifstream file(LANHE_SOURCE_DIR "/tests/platform/data/tone.mp3", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The samples the last stream played reached the device as; nothing on a machine without the
// file (a real Windows).
std::optional<std::vector<std::int16_t>> device_samples() {
    const char* path = std::getenv("LANHE_SOUND_FILE");
    if (!path) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    const Bytes raw{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    return samples;
}

int peak_of(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(int(sample)));
    return peak;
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
    // An extensible format whose extra part is said to be far longer than the file holds.
    Bytes claims_too_much = tone_wav(0.1);
    claims_too_much[16] = 18;  // the format block's size, with its cbSize
    claims_too_much[20] = 0xFE;
    claims_too_much[21] = 0xFF;
    const std::uint8_t extra_size[] = {0xFF, 0xFF};
    claims_too_much.insert(claims_too_much.begin() + 36, extra_size, extra_size + 2);
    const Bytes cases[] = {{},
                           Bytes(page.begin(), page.end()),
                           Bytes(4096, 0xFF),
                           header_only,
                           Bytes(header_only.begin(), header_only.begin() + 20),
                           claims_too_much};
    for (const Bytes& sound : cases)
        EXPECT_FALSE(output->play(sound, "announcement")) << sound.size();
    EXPECT_FALSE(output->playing());
}

// The WAV reaches the device in its own format (16-bit mono at 22,050 Hz), all of it, and of a
// file cut short what it holds.
TEST(AudioOutputWindows, AWavPlaysOutOrIsReportedAsNotStarted) {
    auto output = make_audio_output(OPTIONS);
    const bool played = plays_out_or_is_refused(*output, tone_wav(0.3));
    std::cout << "WAV through waveOut: " << (played ? "played" : "not started") << "\n";
    const auto whole = device_samples();
    const Bytes wav = tone_wav(0.3);
    EXPECT_EQ(plays_out_or_is_refused(*output, Bytes(wav.begin(), wav.begin() + 44 + 1001)),
              played);
    const auto cut = device_samples();
    if (!played || !whole) return;
    EXPECT_EQ(whole->size(), 6615u);
    EXPECT_NEAR(peak_of(*whole), PEAK, PEAK / 50);
    EXPECT_EQ(cut->size(), 500u);
}

// The volume scales what plays, and a change reaches the sound already playing: of a tone
// turned from 100 to 25 as it starts, the end is at a quarter.
TEST(AudioOutputWindows, TheVolumeIsAppliedAtOnce) {
    const struct {
        int first;
        int then;
        int end_peak;  // of the last quarter; of the whole too when the volume stays
    } cases[] = {{25, 25, PEAK / 4}, {0, 0, 0}, {100, 25, PEAK / 4}};
    for (const auto& c : cases) {
        auto output = make_audio_output(OPTIONS);
        output->set_volume(c.first);
        if (!output->play(tone_wav(2), "tone")) GTEST_SKIP() << "no sound device";
        output->set_volume(c.then);
        EXPECT_EQ(output->volume(), c.then);
        ASSERT_TRUE(quiet_within(*output, 10s));
        const auto samples = device_samples();
        if (!samples) continue;
        const std::vector<std::int16_t> end(samples->end() - std::ptrdiff_t(samples->size() / 4),
                                            samples->end());
        EXPECT_NEAR(peak_of(end), c.end_peak, PEAK / 50 + 1) << c.first << "→" << c.then;
        if (c.first == c.then) {
            EXPECT_NEAR(peak_of(*samples), c.end_peak, PEAK / 50 + 1);
        }
    }
}

TEST(AudioOutputWindows, AnMp3PlaysOutOrIsReportedAsNotStarted) {
    const Bytes mp3 = tone_mp3();
    ASSERT_GT(mp3.size(), 1000u);
    auto output = make_audio_output(OPTIONS);
    const bool played = plays_out_or_is_refused(*output, mp3);
    std::cout << "MP3 through MCI: " << (played ? "played" : "not started") << "\n";
    if (const auto samples = device_samples(); played && samples) {
        EXPECT_GT(peak_of(*samples), 300) << "the tone did not reach the device";
    }
}

// The MP3 files that MCI plays from, in the temporary folder.
int sound_files() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring pattern =
        folder + (L"lanhe-sound-" + std::to_wstring(GetCurrentProcessId()) + L"-*.mp3");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 1;
    while (FindNextFileW(search, &found)) ++count;
    FindClose(search);
    return count;
}

// An MP3's device is closed and its file removed when the player's next sound halts it, and
// when the output goes. Another output's devices and files are its own.
TEST(AudioOutputWindows, AnMp3sFileGoesWithItsDevice) {
    auto output = make_audio_output(OPTIONS);
    auto other = make_audio_output(OPTIONS);
    if (!output->play(tone_mp3(), "announcement")) GTEST_SKIP() << "no MP3 playback";
    EXPECT_EQ(sound_files(), 1);
    output->play(tone_wav(0.1), "announcement");
    EXPECT_EQ(sound_files(), 0);
    ASSERT_TRUE(output->play(tone_mp3(), "announcement"));
    ASSERT_TRUE(output->play(tone_mp3(), "phrase"));
    ASSERT_TRUE(other->play(tone_mp3(), "announcement"));
    EXPECT_EQ(sound_files(), 3);
    output.reset();
    EXPECT_EQ(sound_files(), 1);
    other.reset();
    EXPECT_EQ(sound_files(), 0);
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

// A sound system slower than the call limit (wine's MCI takes a good part of a second to open
// an MP3): the sound is reported as not started, and it is not left playing either; the output
// still closes.
TEST(AudioOutputWindows, ASoundSystemSlowerThanTheLimitGivesNotStarted) {
    auto output = make_audio_output({.call_limit = 1ms});
    EXPECT_FALSE(output->play(tone_mp3(), "announcement"));
    output.reset();
}

TEST(AudioOutputWindows, TheVolumeIsKeptWithinItsRange) {
    auto output = make_audio_output(OPTIONS);
    EXPECT_EQ(output->volume(), 100);
    output->set_volume(250);
    EXPECT_EQ(output->volume(), 100);
    output->set_volume(-3);
    EXPECT_EQ(output->volume(), 0);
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
