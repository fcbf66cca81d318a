#pragma once
// Announcements that carry news (receipts, the disconnection warning, the restart greeting),
// spoken through the online speech service with the kept access token.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// How many announcement files the temporary folder keeps, the newest.
inline constexpr std::size_t KEPT_ANNOUNCEMENTS = 50;

// Speaks `text` (GBK) through `speaker` with the service's voice number `voice`. Blocks the
// caller for the online audio, at most `speech.online_wait_ms` on the voice's clock, and
// returns once playback has started or been given up; a new announcement cuts off the one
// before, and announcements are spoken in the order they come. Each MP3 is kept in the
// temporary folder as "baidu_yuyin_" + eight random characters + ".mp3". When the service
// gives no audio in time, a receipt's sentence is joined from the cached clips when all are
// there (with `speech.voice = segments`: at once, without asking the service), else, with the
// offline voice on, the local Mandarin voice speaks it; audio that comes later is dropped.
// Which voice spoke: the service's sentence, the service's cached clips, the local one, or
// none (no audio in time with the offline voice off, or nothing to play through).
enum class Spoken { online, clips, local, none };
Spoken announce(Voice& speaker, const Text& text, int voice = 0);

// Removes the announcement files of the temporary folder but the newest KEPT_ANNOUNCEMENTS.
void remove_old_announcements(const Voice& speaker);

}  // namespace lanhe
