#pragma once
// A receipt sentence spoken from the cached clips, joined into one sound.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// `text` (GBK) as one WAV of the clips in `voice.clip_folder`, joined as a payment speaker
// joins them; empty when the text is no receipt sentence or a clip it needs is missing or
// damaged.
Bytes joined_receipt_wav(const Voice& voice, const Text& text);

}  // namespace lanhe
