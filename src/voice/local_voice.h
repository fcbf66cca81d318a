#pragma once
// Mandarin speech made on this machine with espeak-ng, so that a phrase is still heard when
// the online speech service gives no audio for it.
#include <cstdint>
#include <string>
#include <vector>

#include "text/types.h"

namespace lanhe {

// `text` (GBK) spoken by espeak-ng's Mandarin voice, as a WAV file held in memory; empty
// when there is nothing to say or espeak-ng cannot speak. Blocks while the speech is made
// (a fraction of a second for a sentence); safe on any thread.
Bytes local_voice_wav(const Text& text);

// What the local voice reads of a UTF-8 text: letters, digits, Chinese characters and the
// punctuation that makes a pause; every other sign ("~~" after a payer's message, "*", "#",
// emoji) becomes a blank, as espeak-ng would otherwise name it ("tilde tilde").
std::string speakable_text(const std::string& utf8);

// The WAV file of 16-bit mono samples at `sample_rate`.
Bytes wav_from_samples(const std::vector<std::int16_t>& samples, int sample_rate);

}  // namespace lanhe
