#pragma once
// Announcements that carry news (receipts, the disconnection warning, the restart greeting),
// spoken through the online speech service with a fresh access token every time.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// Speaks `text` (GBK) through `speaker` with the service's voice number `voice`. Blocks the caller for the token
// and synthesis requests and returns once playback has started or been given up; a new
// announcement cuts off the one before. Each MP3 is kept in the temporary folder as
// "baidu_yuyin_" + eight random characters + ".mp3". When the service gives no audio and the
// offline voice is on, the local Mandarin voice speaks instead. The token is left in
// `speaker.speech_token`.
void announce(Voice& speaker, const Text& text, int voice = 0);

}  // namespace lanhe
