// A clip's WAV as the synthesis service or a damaged cache may give it, and the join of what
// reads as a clip (trimmed, levelled, crossfaded, resampled).
#include <cstddef>
#include <cstdint>

#include "voice/clip_join.h"
#include "voice/wav_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Bytes wav(data, data + size);
    const auto clip = lanhe::read_wav(wav);
    if (!clip) return 0;
    const lanhe::JoinedSpeech joined = lanhe::join_clips({{*clip, *clip}, {*clip}});
    if (joined.pcm.samples.empty() || joined.clips.size() != 3) __builtin_trap();
    lanhe::resampled(joined.pcm, 44100);
    return 0;
}
