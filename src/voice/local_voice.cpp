/*
 * Turns a GBK text into a WAV file in memory using the platform's speech engine. local_voice_wav
 * converts the text to UTF-8, blanks out what should not be read, stops early if nothing but
 * blanks is left, and wraps the samples from speak_locally in a WAV header. The filtering walks
 * the text one code point at a time, and broken bytes become blanks instead of ending the walk.
 */
#include "voice/local_voice.h"

#include <cctype>
#include <string_view>

#include "text/encoding.h"

namespace lanhe {

namespace {

// Writes little-endian fields into a buffer sized beforehand.
class WavWriter {
public:
    explicit WavWriter(std::size_t size) : bytes_(size) {}

    void tag(const char* name) {
        for (int i = 0; i < 4; ++i) bytes_[at_++] = std::uint8_t(name[i]);
    }

    // Writes the low `size` bytes, lowest first: 16 in 4 bytes gives 10 00 00 00 in hex. Nothing
    // checks the end of the buffer, so the size given to the constructor must cover every write.
    void number(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_[at_++] = std::uint8_t(value >> (8 * i));
    }

    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

bool has_words(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// The length of the UTF-8 sequence at `at`, and the code point it holds; a broken sequence
// counts as one byte and no letter.
std::size_t next_code_point(const std::string& text, std::size_t at, char32_t& point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
        point = 0xFFFD;
        // Never 0, so the loop in speakable_text always moves on and tries the next byte as a new
        // start.
        return 1;
    }
    // Keeps the payload bits of the lead byte. For E4 B8 AD the mask is 0x0F, leaving 4; the loop
    // then makes 0x138 and 0x4E2D.
    point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 0x2) {
            point = 0xFFFD;
            return 1;
        }
        point = (point << 6) | (next & 0x3F);
    }
    return length;
}

bool is_read(char32_t point) {
    const auto between = [point](char32_t low, char32_t high) {
        return point >= low && point <= high;
    };
    // The ASCII bound also keeps the argument of isalnum within the range it accepts.
    if (point < 0x80)
        return std::isalnum(static_cast<int>(point)) ||
               std::string_view(" .,!?;:%").find(char(point)) != std::string_view::npos;
    return between(0x4E00, 0x9FFF) || between(0x3400, 0x4DBF) || between(0xF900, 0xFAFF) ||
           between(0xFF10, 0xFF19) || between(0xFF21, 0xFF3A) || between(0xFF41, 0xFF5A) ||
           std::u32string_view(U"，。！？、；：％").find(point) != std::u32string_view::npos;
}

}  // namespace

std::string speakable_text(const std::string& utf8) {
    std::string read;
    read.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t point = 0;
        const std::size_t length = next_code_point(utf8, at, point);
        if (is_read(point))
            read.append(utf8, at, length);
        else
            read += ' ';
        at += length;
    }
    return read;
}

Bytes local_voice_wav(const Text& text, Text* fault) {
    if (fault) fault->clear();
    const std::string utf8 = speakable_text(gbk_to_utf8(text));
    // A text of signs alone, such as "~~", is all blanks by now and ends here with `fault` still
    // empty.
    if (!has_words(utf8)) return {};
    LocalSpeech speech = speak_locally(utf8);
    if (speech.samples.empty()) {
        if (fault)
            *fault = speech.fault.empty() ? Text("the local voice made no sound") : speech.fault;
        return {};
    }
    return wav_from_samples(speech.samples, speech.sample_rate);
}

Bytes wav_from_samples(const std::vector<std::int16_t>& samples, int sample_rate) {
    const auto data_size = std::uint32_t(samples.size() * 2);
    const auto rate = std::uint32_t(sample_rate);
    // 44 is 12 bytes of RIFF header, 24 of format block and 8 of data header; the RIFF size below
    // leaves out its own first 8 bytes, hence 36.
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
