#pragma once
// Mandarin speech made on this machine, so that a phrase is still heard when the online
// speech service gives no audio for it: espeak-ng on Linux, a SAPI 5 voice on Windows.
#include <cstdint>
#include <string>
#include <vector>

#include "text/types.h"

namespace lanhe {

// `text` (GBK) spoken by the local Mandarin voice, as a WAV file held in memory; empty when
// there is nothing to say or the voice cannot speak, and then `fault`, when given, tells why
// (GBK; empty for nothing to say). Blocks while the speech is made (a fraction of a second
// for a sentence on Linux, a limited wait on Windows); safe on any thread.
Bytes local_voice_wav(const Text& text, Text* fault = nullptr);

// What the platform's speech engine made of a text.
struct LocalSpeech {
    std::vector<std::int16_t> samples;  // 16-bit mono
    int sample_rate = 0;
    Text fault;  // why there are no samples
};

// The platform's engine behind local_voice_wav, given a speakable UTF-8 text with words.
LocalSpeech speak_locally(const std::string& utf8);

// What the local voice reads of a UTF-8 text: letters, digits, Chinese characters and the
// punctuation that makes a pause; every other sign ("~~" after a payer's message, "*", "#",
// emoji) becomes a blank, as espeak-ng would otherwise name it ("tilde tilde").
std::string speakable_text(const std::string& utf8);

// The WAV file of 16-bit mono samples at `sample_rate`.
Bytes wav_from_samples(const std::vector<std::int16_t>& samples, int sample_rate);

}  // namespace lanhe
