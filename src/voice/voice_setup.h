#pragma once
// The voice's configuration, handed over once at start, before any thread speaks.
#include <memory>

#include "platform/audio_output.h"
#include "platform/config.h"

namespace lanhe {

// Hands the voice its service hosts, credentials and the audio output it plays through
// (null: nothing is played, the requests are still made). May be called again (tests do).
void setup_voice(const ServiceHosts& hosts, const SpeechSettings& speech,
                 std::shared_ptr<AudioOutput> audio);

struct VoiceSetup {
    ServiceHosts hosts;
    SpeechSettings speech;
    std::shared_ptr<AudioOutput> audio;
};

// A copy of what setup_voice was given; null when it has not been called yet.
std::shared_ptr<const VoiceSetup> voice_setup();

}  // namespace lanhe
