#pragma once
// Joining clips of speech into one sound, as a payment speaker does: each clip cut to its
// sound, all brought to one loudness, the clips of a number run into one another through a
// short crossfade, and short pauses between the parts of the sentence.
#include <chrono>
#include <cstddef>
#include <vector>

#include "voice/wav_clip.h"

namespace lanhe {

struct JoinSettings {
    // Kept before and after each clip's sound, so that soft beginnings and endings of
    // syllables are not cut; the very start of the whole sound keeps only `lead_in`, so that
    // the first word is heard at once.
    std::chrono::milliseconds kept_silence{20};
    std::chrono::milliseconds lead_in{5};
    // Faded in and out at each clip's edges, so that no edge clicks.
    std::chrono::milliseconds fade{5};
    // The overlap of two clips of one group (the syllables of a number).
    std::chrono::milliseconds crossfade{12};
    // The silence between groups (the phrase, the number, the closing words).
    std::chrono::milliseconds pause{90};
    // The loudness every clip is brought to (RMS of its voiced part); lower when a clip could
    // not reach it without clipping, so that all stay alike.
    double loudness_dbfs = -20;
};

// Where one clip lies in the joined sound, in samples (with its kept silence and overlaps).
struct ClipSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct JoinedSpeech {
    Pcm pcm;                      // no samples when there was nothing to join
    std::vector<ClipSpan> clips;  // in order
};

// `groups` joined: inside a group with crossfades, between groups with pauses. Nothing when
// there is no clip or the clips differ in their sample rates.
JoinedSpeech join_clips(const std::vector<std::vector<Pcm>>& groups,
                        const JoinSettings& settings = {});

// The samples at `rate` (cubic interpolation). The joined sound is handed to the output at the
// output's own rate: converting six seconds there takes some 20 ms before the first sample.
Pcm resampled(const Pcm& pcm, int rate);

// The clip without its silence before and after the sound, less `kept` on each side.
Pcm trim_silence(const Pcm& clip, std::chrono::milliseconds kept_before,
                 std::chrono::milliseconds kept_after);

// The loudness of the voiced part of the samples in dBFS: the RMS over the 10 ms frames that
// come within 30 dB of the loudest one; -200 for silence.
double loudness_dbfs(const std::int16_t* samples, std::size_t count, int rate);

}  // namespace lanhe
