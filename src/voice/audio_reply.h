#pragma once
// Whether a speech service's reply is audio, for every download of speech.
#include "text/types.h"

namespace lanhe {

// True for a body that is not empty and that the headers name as audio ("Content-Type:
// audio/...", any letter case) or that starts like an MP3 (an ID3 tag or a frame sync). An
// error page played or cached as sound would silence the phrase or the announcement.
bool is_audio_reply(const Bytes& body, const Text& headers);

}  // namespace lanhe
