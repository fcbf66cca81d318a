#pragma once
// A clip of speech as samples: read from a WAV file of 16-bit mono samples, the format the
// synthesis service gives for aue=6.
#include <cstdint>
#include <optional>
#include <vector>

#include "text/types.h"

namespace lanhe {

struct Pcm {
    std::vector<std::int16_t> samples;  // mono
    int rate = 0;                       // samples per second
};

// The samples of a WAV file (RIFF, PCM, 16 bits, one channel, 8,000 to 48,000 Hz); nothing
// for anything else, and for a file that holds no sound above a whisper (an error page, a
// file cut short before its first word, pure silence), which must not be kept as a clip.
std::optional<Pcm> read_wav(const Bytes& wav);

}  // namespace lanhe
