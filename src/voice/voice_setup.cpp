/*
 * Publishes an immutable setup through a mutex-guarded shared pointer; a later call replaces it
 * while earlier readers keep theirs.
 */
#include "voice/voice_setup.h"

#include <mutex>

namespace lanhe {

namespace {

std::mutex setup_mutex;
std::shared_ptr<const VoiceSetup> current_setup;

}  // namespace

void setup_voice(const ServiceHosts& hosts, const SpeechSettings& speech,
                 std::shared_ptr<AudioOutput> audio)
{
    // Built before the lock is taken, so copying never holds up readers.
    auto setup = std::make_shared<const VoiceSetup>(VoiceSetup{hosts, speech, std::move(audio)});
    std::lock_guard lock(setup_mutex);
    current_setup = std::move(setup);
}

std::shared_ptr<const VoiceSetup> voice_setup()
{
    std::lock_guard lock(setup_mutex);
    return current_setup;
}

}  // namespace lanhe
