/*
 * Speaks a receipt from cached clips alone: the plan of words becomes groups of samples, which are
 * joined, brought to the output's rate and packed as WAV.
 */
#include "voice/joined_speech.h"

#include "platform/audio_output.h"
#include "voice/clip_cache.h"
#include "voice/clip_join.h"
#include "voice/clip_words.h"
#include "voice/local_voice.h"

namespace lanhe {

Bytes joined_receipt_wav(const Voice& voice, const Text& text) {
    if (voice.clip_folder.empty()) return {};
    const auto plan = receipt_clips(text);
    if (!plan) return {};
    // Built anew on each call, so it reads the manifest as it stands now.
    const ClipCache cache(voice.clip_folder);
    std::vector<std::vector<Pcm>> groups;
    for (const std::vector<Text>& words : *plan) {
        std::vector<Pcm>& group = groups.emplace_back();
        for (const Text& word : words) {
            std::optional<Pcm> clip = cache.clip(word);
            // One clip short gives up the whole sentence.
            if (!clip) return {};
            group.push_back(std::move(*clip));
        }
    }
    const JoinedSpeech joined = join_clips(groups);
    if (joined.pcm.samples.empty()) return {};
    return wav_from_samples(resampled(joined.pcm, OUTPUT_RATE).samples, OUTPUT_RATE);
}

}  // namespace lanhe
