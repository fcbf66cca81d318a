/*
 * Resamples the voice of speak_samples to 16 kHz and writes it as little-endian bytes, bare or
 * behind a WAV header. speak_wav builds on speak_pcm, so both carry the same sound.
 */
#include "pcm_speech.h"

#include <cstdint>
#include <vector>

#include "mp3_speech.h"

namespace sandbox {

namespace {

// espeak-ng speaks at its own rate (22,050 Hz); the service's PCM is at 16 kHz. Linear
// interpolation is enough for a stand-in voice.
std::vector<short> at_pcm_rate(const SpokenSamples& spoken) {
    if (spoken.samples.empty() || spoken.rate <= 0) return {};
    // Input samples per output sample: 22050 / 16000 = 1.378125, so 22050 samples become 16000.
    const double step = double(spoken.rate) / kPcmRate;
    const auto count = std::size_t(double(spoken.samples.size()) / step);
    std::vector<short> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = double(i) * step;
        const auto left = std::size_t(at);
        // The last sample has no right neighbour and stands in for it.
        const std::size_t right = std::min(left + 1, spoken.samples.size() - 1);
        const double share = at - double(left);
        out[i] = short(spoken.samples[left] * (1 - share) + spoken.samples[right] * share);
    }
    return out;
}

void put_number(std::string& out, std::uint32_t value, int size) {
    // Lowest byte first: 16000 in 4 bytes is 80 3E 00 00.
    for (int i = 0; i < size; ++i) out += char(value >> (8 * i));
}

}  // namespace

std::string speak_pcm(const std::string& utf8_text) {
    std::string pcm;
    for (short sample : at_pcm_rate(speak_samples(utf8_text)))
        put_number(pcm, std::uint16_t(sample), 2);
    return pcm;
}

std::string speak_wav(const std::string& utf8_text) {
    const std::string pcm = speak_pcm(utf8_text);
    if (pcm.empty()) return pcm;
    const auto size = std::uint32_t(pcm.size());
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 44 header bytes less 8 is 36.
    put_number(wav, 36 + size, 4);
    wav += "WAVEfmt ";
    put_number(wav, 16, 4);
    put_number(wav, 1, 2);  // PCM
    put_number(wav, 1, 2);  // mono
    put_number(wav, kPcmRate, 4);
    // Bytes per second, at two bytes a sample.
    put_number(wav, kPcmRate * 2, 4);
    put_number(wav, 2, 2);
    put_number(wav, 16, 2);
    wav += "data";
    put_number(wav, size, 4);
    return wav + pcm;
}

}  // namespace sandbox
