#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <string>

#include "voice/local_voice.h"

// espeak-ng 1.51 opens a sound device as soon as it is set up, whatever output mode is asked
// for: pcaudiolib connects to the sound server (and libpulse, without XDG_RUNTIME_DIR, makes a
// pulse-... folder in $TMPDIR). The program only takes the samples and plays them through its
// own audio output, so this definition, found before pcaudiolib's, gives espeak-ng no device.
// espeak-ng only uses the device in its playback modes, which are never asked for here.
struct audio_object;
extern "C" audio_object* create_audio_device_object(const char*, const char*, const char*);
extern "C" audio_object* create_audio_device_object(const char*, const char*, const char*) {
    return nullptr;
}

namespace lanhe {

namespace {

// Reads the Latin pinyin of the dictionary as Mandarin; the plain "cmn" voice would spell
// those syllables out in English.
constexpr const char* MANDARIN_VOICE = "cmn-latn-pinyin";

// espeak-ng keeps global state: one speaker at a time.
std::mutex espeak_mutex;
int espeak_sample_rate = 0;  // 0: not initialised yet; below 0: espeak-ng cannot speak

int collect_samples(short* wav, int count, espeak_EVENT* events) {
    auto* samples = static_cast<std::vector<std::int16_t>*>(events->user_data);
    if (wav && count > 0) samples->insert(samples->end(), wav, wav + count);
    return 0;
}

bool espeak_ready() {
    if (espeak_sample_rate == 0) {
        espeak_sample_rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (espeak_sample_rate <= 0 || espeak_SetVoiceByName(MANDARIN_VOICE) != EE_OK)
            espeak_sample_rate = -1;
        else
            espeak_SetSynthCallback(collect_samples);
    }
    return espeak_sample_rate > 0;
}

}  // namespace

LocalSpeech speak_locally(const std::string& utf8) {
    LocalSpeech speech;
    std::lock_guard lock(espeak_mutex);
    if (!espeak_ready()) {
        speech.fault = "espeak-ng has no Mandarin voice (" + std::string(MANDARIN_VOICE) + ")";
        return speech;
    }
    const espeak_ERROR result = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &speech.samples);
    if (result != EE_OK || speech.samples.empty()) {
        speech.samples.clear();
        speech.fault = "espeak-ng made no sound (error " + std::to_string(int(result)) + ")";
        return speech;
    }
    speech.sample_rate = espeak_sample_rate;
    return speech;
}

}  // namespace lanhe
