#pragma once
// The synthesis service's other formats: raw PCM and WAV, both 16 kHz, 16-bit, mono, as the
// service gives them for aue=4 and aue=6.
#include <string>

namespace sandbox {

inline constexpr int kPcmRate = 16000;

// The UTF-8 text spoken as little-endian 16-bit samples at 16 kHz; empty when the voice
// cannot be had.
std::string speak_pcm(const std::string& utf8_text);

// The same samples in a WAV file.
std::string speak_wav(const std::string& utf8_text);

}  // namespace sandbox
