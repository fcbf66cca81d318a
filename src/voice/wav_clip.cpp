#include "voice/wav_clip.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace lanhe {
namespace {

constexpr int LOWEST_RATE = 8000;
constexpr int HIGHEST_RATE = 48000;
// A sound that never rises above this (about -40 dBFS) holds no words.
constexpr int WHISPER = 300;

std::uint32_t number_at(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

bool tag_at(const Bytes& bytes, std::size_t at, std::string_view tag) {
    return at + 4 <= bytes.size() && std::equal(tag.begin(), tag.end(), bytes.begin() + at);
}

struct Chunk {
    std::size_t start = 0;  // of its contents
    std::size_t size = 0;
};

// The chunk `tag` of the RIFF file; its size is cut to what the file holds (a file cut short
// keeps the samples that came).
std::optional<Chunk> find_chunk(const Bytes& wav, std::string_view tag) {
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::size_t size = number_at(wav, at + 4, 4);
        if (tag_at(wav, at, tag)) return Chunk{at + 8, std::min(size, wav.size() - at - 8)};
        if (size > wav.size() - at - 8) return std::nullopt;
        at += 8 + size + size % 2;  // chunks are padded to an even length
    }
    return std::nullopt;
}

bool holds_words(const std::vector<std::int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(),
                       [](std::int16_t s) { return std::abs(int(s)) > WHISPER; });
}

}  // namespace

std::optional<Pcm> read_wav(const Bytes& wav) {
    if (!tag_at(wav, 0, "RIFF") || !tag_at(wav, 8, "WAVE")) return std::nullopt;
    const auto format = find_chunk(wav, "fmt ");
    const auto data = find_chunk(wav, "data");
    if (!format || !data || format->size < 16) return std::nullopt;
    const std::size_t f = format->start;
    const int rate = int(number_at(wav, f + 4, 4));
    if (number_at(wav, f, 2) != 1 || number_at(wav, f + 2, 2) != 1 ||
        number_at(wav, f + 14, 2) != 16 || rate < LOWEST_RATE || rate > HIGHEST_RATE)
        return std::nullopt;
    Pcm pcm{std::vector<std::int16_t>(data->size / 2), rate};
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = std::int16_t(number_at(wav, data->start + 2 * i, 2));
    if (!holds_words(pcm.samples)) return std::nullopt;
    return pcm;
}

}  // namespace lanhe
