#pragma once
// The synthesis request, the same for a sentence and for a clip.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// The address that asks the synthesis service for `text` (GBK) in the voice `voice` with
// `token`, for MP3 (the service's default format). The request carries the access token, so
// it goes over HTTPS.
Text synthesis_url(const Voice& setup, const Text& token, const Text& text, int voice);

}  // namespace lanhe
