#pragma once
// Fixed phrases, spoken once through a free online speech address and kept in the temporary
// folder under the MD5 of their text, so that later calls play them from disk.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// Speaks `text` (GBK) through `speaker`; every other argument may be left out.
// - A text with more than spaces is played from the cache, downloaded first when the cache
//   has none (use_free_host: the free speech host, else the translator host).
// - Otherwise `audio`, when given (not null), is kept under the MD5 of its bytes and played.
// - Otherwise the MP3 file `file` is played, when it exists.
// - `save_folder`, when it names a folder, also receives a copy: text + ".mp3", or
//   "音频数据.mp3" for given audio.
// A phrase never cuts off one that still plays. Blocks the caller for the download only.
// When no audio can be had for a text and the offline voice is on, the local Mandarin voice
// speaks it.
void speak_text(const Voice& speaker, const Text& text = {}, bool use_free_host = false,
                const Bytes* audio = nullptr, const Text& file = {}, const Text& save_folder = {});

// Plays the MP3 file `file` under the player name `alias`, halting what that alias still
// plays. True when playing started.
bool play_mp3(const Voice& speaker, const Text& file, const Text& alias);

}  // namespace lanhe
