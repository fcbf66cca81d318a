/*
 * Turns text into samples with espeak-ng and, for MP3, encodes them with LAME. speak_samples looks
 * in a cache first, then has synthesize run the engine, whose callback gathers the sound piece by
 * piece. speech_mutex is held through all of that, as the engine, the cache and the collected
 * pointer are shared; encoding works on a copy outside the lock.
 */
#include "mp3_speech.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace sandbox {

namespace {

constexpr std::size_t kCachedTexts = 64;

std::mutex speech_mutex;  // espeak-ng is one engine per process
// Points at the local vector of synthesize while it runs and is null otherwise.
std::vector<short>* collected = nullptr;

// Called repeatedly with pieces of the sound, and with null samples at the end; returning 0 lets
// the synthesis go on.
int collect_samples(short* samples, int count, espeak_EVENT*) {
    if (samples && count > 0 && collected)
        collected->insert(collected->end(), samples, samples + count);
    return 0;
}

// The engine's sample rate, 0 when espeak-ng or its Mandarin voice is missing.
int engine_rate() {
    // Runs once per process, so a failure is kept as 0 too.
    static const int rate = [] {
        const int sample_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (sample_rate <= 0) return 0;
        espeak_SetSynthCallback(collect_samples);
        if (espeak_SetVoiceByName("cmn") != EE_OK && espeak_SetVoiceByName("zh") != EE_OK) return 0;
        return sample_rate;
    }();
    return rate;
}

std::vector<short> synthesize(const std::string& text, int rate) {
    std::vector<short> samples;
    if (rate <= 0) return samples;
    collected = &samples;
    // The size counts the closing zero byte.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 nullptr);
    espeak_Synchronize();
    collected = nullptr;
    return samples;
}

std::string encode_mp3(std::vector<short> samples, int rate) {
    if (samples.empty()) return {};
    lame_global_flags* lame = lame_init();
    if (!lame) return {};
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 48);
    lame_set_quality(lame, 5);
    std::string mp3;
    if (lame_init_params(lame) == 0) {
        // LAME's worst case: 22050 samples need 27562 + 7200 = 34762 bytes.
        std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200);
        int n = lame_encode_buffer(lame, samples.data(), samples.data(),
                                   static_cast<int>(samples.size()), buffer.data(),
                                   static_cast<int>(buffer.size()));
        if (n > 0)
            mp3.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        // Fetches the frames LAME still holds; without it the end would be missing.
        n = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0)
            mp3.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    lame_close(lame);
    return mp3;
}

}  // namespace

SpokenSamples speak_samples(const std::string& utf8_text) {
    static std::list<std::pair<std::string, SpokenSamples>> cache;
    std::lock_guard lock(speech_mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->first == utf8_text) {
            // splice keeps the iterator valid and puts the text in front, so the one dropped at
            // the back is the least recently used.
            cache.splice(cache.begin(), cache, it);
            return it->second;
        }
    const int rate = engine_rate();
    SpokenSamples spoken{synthesize(utf8_text, rate), rate};
    if (spoken.samples.empty()) return spoken;
    cache.emplace_front(utf8_text, spoken);
    if (cache.size() > kCachedTexts) cache.pop_back();
    return spoken;
}

std::string speak_mp3(const std::string& utf8_text, int longest_ms) {
    SpokenSamples spoken = speak_samples(utf8_text);
    // At 22050 Hz, 1500 ms keeps 33075 samples.
    const auto longest = static_cast<std::size_t>(spoken.rate) * longest_ms / 1000;
    if (longest_ms > 0 && spoken.samples.size() > longest) spoken.samples.resize(longest);
    return encode_mp3(std::move(spoken.samples), spoken.rate);
}

}  // namespace sandbox
