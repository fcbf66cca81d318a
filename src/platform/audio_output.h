#pragma once
// The loudspeaker as the voice sees it. Sounds are whole MP3 or WAV files held in memory;
// each plays under a player name, much as a media device plays under its alias: a new sound
// for a name halts what that name still plays, while other names play on alongside.
// Every call returns at once; the sound goes on playing in the background. Safe on any thread.
#include <chrono>
#include <memory>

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
};

struct AudioOutputOptions {
    // A device that could not be opened is tried again at most this often.
    std::chrono::milliseconds retry_interval{5000};
};

// The output on SDL2_mixer. The device is opened on the first sound; a machine without one
// plays into SDL's silent "dummy" device and keeps trying the real one now and then.
// The mixer is one per process: make one output and share it.
std::shared_ptr<AudioOutput> make_sdl_audio_output(const AudioOutputOptions& options = {});

}  // namespace lanhe
