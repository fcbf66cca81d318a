#include "voice/local_voice.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

#include "text/encoding.h"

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

// Writes little-endian fields into a buffer sized beforehand.
class WavWriter {
public:
    explicit WavWriter(std::size_t size) : bytes_(size) {}

    void tag(const char* name) {
        for (int i = 0; i < 4; ++i) bytes_[at_++] = std::uint8_t(name[i]);
    }

    void number(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_[at_++] = std::uint8_t(value >> (8 * i));
    }

    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

bool has_words(const Text& text) {
    return text.find_first_not_of(" \t\r\n") != Text::npos;
}

}  // namespace

Bytes local_voice_wav(const Text& text) {
    if (!has_words(text)) return {};
    const std::string utf8 = gbk_to_utf8(text);
    std::vector<std::int16_t> samples;
    std::lock_guard lock(espeak_mutex);
    if (!espeak_ready()) return {};
    const espeak_ERROR result = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &samples);
    if (result != EE_OK || samples.empty()) return {};
    return wav_from_samples(samples, espeak_sample_rate);
}

Bytes wav_from_samples(const std::vector<std::int16_t>& samples, int sample_rate) {
    const auto data_size = std::uint32_t(samples.size() * 2);
    const auto rate = std::uint32_t(sample_rate);
    WavWriter wav(44 + data_size);
    wav.tag("RIFF");
    wav.number(36 + data_size, 4);
    wav.tag("WAVE");
    wav.tag("fmt ");
    wav.number(16, 4);  // size of the format block
    wav.number(1, 2);   // PCM
    wav.number(1, 2);   // mono
    wav.number(rate, 4);
    wav.number(rate * 2, 4);  // bytes per second
    wav.number(2, 2);         // bytes per sample frame
    wav.number(16, 2);        // bits per sample
    wav.tag("data");
    wav.number(data_size, 4);
    for (std::int16_t sample : samples) wav.number(std::uint16_t(sample), 2);
    return wav.take();
}

}  // namespace lanhe
