#pragma once
// The clips kept on disk: one folder per set of voice settings, a WAV file per clip named by
// the MD5 of its text, and "manifest.txt" listing each clip's text, the MD5 of its audio and
// its format, so that a file damaged or replaced since is found and fetched again.
#include <map>
#include <optional>
#include <vector>

#include "text/types.h"
#include "voice/wav_clip.h"

namespace lanhe {

// The service's voice settings the clips are spoken with; the sentences use the same.
struct ClipVoice {
    int per = 0;  // the voice
    int spd = 5;  // speed, pitch and volume: the service's defaults, which the sentences keep
    int pit = 5;
    int vol = 5;
};

// The voice settings of the receipts' sentences, which their clips are spoken with.
inline constexpr ClipVoice RECEIPT_CLIP_VOICE{};

// The folder of the clips of `voice` under `root` (which ends with "/"), e.g. root +
// "per0-spd5-pit5-vol5/"; a change of the voice settings makes a new folder, so that clips of
// two voices are never joined.
Text clip_folder(const Text& root, const ClipVoice& voice);

class ClipCache {
public:
    // Reads the manifest of `folder` (ending with "/"); a folder without one holds no clips.
    explicit ClipCache(Text folder);

    // The clip of `text` (GBK): nothing when it is missing, its file differs from what the
    // manifest says, or it holds no sound.
    std::optional<Pcm> clip(const Text& text) const;

    // Keeps `wav` as the clip of `text`: written with the manifest, each in one step. False
    // when it is no real audio (nothing is kept then) or could not be written.
    bool keep(const Text& text, const Bytes& wav);

    // The clips of clip_texts() that are not held intact, in their order.
    std::vector<Text> missing() const;

private:
    struct Entry {
        Text md5;  // of the audio
        Text format;
    };

    Text file_of(const Text& text) const;
    bool write_manifest() const;

    Text folder_;
    std::map<Text, Entry> entries_;  // by the clip's text (GBK)
};

}  // namespace lanhe
