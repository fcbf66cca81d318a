#pragma once
// The loudspeaker as the voice sees it. Sounds are whole MP3 or WAV files held in memory;
// each plays under a player name, much as a media device plays under its alias: a new sound
// for a name halts what that name still plays, while other names play on alongside.
// Every call returns at once (on Windows, at the latest after the call limit, should the sound
// system not answer); the sound goes on playing in the background. Safe on any thread.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "text/types.h"

namespace lanhe {

// The rate the output mixes at; sounds at another rate are converted first.
inline constexpr int OUTPUT_RATE = 44100;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Starts `sound` under `player`, first halting what `player` still plays. True when the
    // sound started; false for bytes that are no sound, or when no device at all could be
    // opened.
    virtual bool play(const Bytes& sound, const Text& player) = 0;

    // True while any sound still plays.
    virtual bool playing() = 0;

    // The loudness, 0 (silent) to 100 (full; the default), applied at once to what plays and
    // to what comes; values beyond are taken as the nearest end.
    virtual void set_volume(int percent) = 0;
    virtual int volume() = 0;

    // The sound device by its name (UTF-8, one of device_names()); empty for the system's
    // default. A change halts what plays and opens the device chosen with the next sound.
    // A name the system no longer knows: silence on SDL's dummy device (Linux), the
    // system's default device (Windows).
    virtual void set_device(const std::string& name) = 0;
    // The playback devices the sound system knows, by name.
    virtual std::vector<std::string> device_names() = 0;
};

struct AudioOutputOptions {
    // A device that could not be opened is tried again at most this often (SDL2_mixer; on
    // Windows every sound opens its device afresh).
    std::chrono::milliseconds retry_interval{5000};
    // How long a call waits for the sound system (Windows): a driver that does not answer
    // makes `play` report that the sound did not start, instead of holding the caller.
    std::chrono::milliseconds call_limit{3000};
};

// The platform's output: SDL2_mixer on Linux (make_sdl_audio_output), winmm on Windows, where
// a WAV plays through `waveOut` on the chosen device and an MP3 through an MCI "mpegvideo"
// device, much as a media control plays it (on the system's default device; MCI has no
// choice of device). One per process: make one output and share it.
std::shared_ptr<AudioOutput> make_audio_output(const AudioOutputOptions& options = {});

// The output on SDL2_mixer. The device is opened on the first sound; a machine without one
// plays into SDL's silent "dummy" device and keeps trying the real one now and then.
// The mixer is one per process: make one output and share it.
#ifndef _WIN32
std::shared_ptr<AudioOutput> make_sdl_audio_output(const AudioOutputOptions& options = {});
#endif

}  // namespace lanhe
