#pragma once
// A receipt sentence spoken from the cached clips, joined into one sound.
#include "text/types.h"
#include "voice/clip_join.h"
#include "voice/voice.h"

namespace lanhe {

// `text` (GBK) as one WAV of the clips in `voice.clip_folder`, joined with `settings`; empty
// when the text is no receipt sentence or a clip it needs is missing or damaged.
Bytes joined_receipt_wav(const Voice& voice, const Text& text, const JoinSettings& settings = {});

}  // namespace lanhe
