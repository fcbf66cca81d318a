#pragma once
// Real Mandarin speech: espeak-ng's Mandarin voice, as samples or encoded as MP3 with LAME.
#include <string>
#include <vector>

namespace sandbox {

struct SpokenSamples {
    std::vector<short> samples;  // mono, 16 bits
    int rate = 0;
};

// The UTF-8 text spoken; no samples when the voice cannot be had. Texts spoken before come
// from a small memory cache, so repeated phrases answer at once.
SpokenSamples speak_samples(const std::string& utf8_text);

// MP3 bytes of the UTF-8 text spoken; empty when the voice cannot be had.
// `longest_ms` above 0 cuts the sound after that long.
std::string speak_mp3(const std::string& utf8_text, int longest_ms = 0);

}  // namespace sandbox
