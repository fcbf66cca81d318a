#pragma once
// Real Mandarin speech as MP3: espeak-ng's Mandarin voice, encoded with LAME.
#include <string>

namespace sandbox {

// MP3 bytes of the UTF-8 text spoken; empty when the voice cannot be had. Texts spoken before
// come from a small memory cache, so repeated phrases answer at once.
std::string speak_mp3(const std::string& utf8_text);

}  // namespace sandbox
