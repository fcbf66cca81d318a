#pragma once
// Playback made visible: SDL's disk driver writes what the mixer plays (signed 16-bit
// little-endian stereo at 44,100 Hz, in real time) into a file of the test's own.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "voice/local_voice.h"

namespace lanhe::testing {

inline constexpr int DISK_RATE = 44100;

// What the disk output holds, in blocks of 10 ms: a block is loud when a sample in it
// stands out of the silence.
struct DiskAudioStats {
    int loud_ms = 0;           // all loud blocks
    int last_loud_run_ms = 0;  // the last unbroken run of loud blocks
    int span_ms = 0;           // from the start of the first loud block to the end of the last
    int peak = 0;              // the largest sample magnitude
};

// Chooses SDL's audio driver (before an output opens its device) for one test; the test
// environment's driver ("dummy") comes back afterwards.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    ~AudioDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    AudioDriver(const AudioDriver&) = delete;
    AudioDriver& operator=(const AudioDriver&) = delete;
};

// Points SDL's audio at a disk file of its own.
class DiskAudio {
public:
    DiskAudio() {
        char pattern[] = "/tmp/lanhe-disk-audio-XXXXXX";
        folder_ = mkdtemp(pattern);
        file_ = folder_ + "/out.raw";
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }

    ~DiskAudio() {
        unsetenv("SDL_DISKAUDIOFILE");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    // Read once the output is gone (its device closed, the file complete).
    DiskAudioStats stats(int threshold = 300) const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
        const std::size_t block = DISK_RATE / 100 * 2;  // samples of both channels in 10 ms
        DiskAudioStats result;
        int run = 0;
        int first_loud_ms = -1;
        int now_ms = 0;
        for (std::size_t at = 0; at + 1 < raw.size(); now_ms += 10) {
            int block_peak = 0;
            for (std::size_t n = 0; n < block && at + 1 < raw.size(); ++n, at += 2) {
                const auto sample =
                    std::int16_t(std::uint8_t(raw[at]) | std::uint8_t(raw[at + 1]) << 8);
                block_peak = std::max(block_peak, std::abs(int(sample)));
            }
            result.peak = std::max(result.peak, block_peak);
            if (block_peak > threshold) {
                if (first_loud_ms < 0) first_loud_ms = now_ms;
                result.span_ms = now_ms + 10 - first_loud_ms;
                result.loud_ms += 10;
                run += 10;
                result.last_loud_run_ms = run;
            } else {
                run = 0;
            }
        }
        return result;
    }

private:
    std::string folder_;
    std::string file_;
    AudioDriver driver_{"disk"};
};

// A sine tone as a WAV file.
inline Bytes tone_wav(double seconds, double amplitude, double frequency = 440) {
    const int rate = 22050;
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            std::int16_t(amplitude * 32767 * std::sin(2 * M_PI * frequency * double(i) / rate));
    return wav_from_samples(samples, rate);
}

// Waits until the output has played everything; false when it still plays after `limit`.
inline bool wait_until_quiet(AudioOutput& output,
                             std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output.playing()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace lanhe::testing
