#pragma once
// The voice: what the announcements and the spoken phrases need, handed over once at start,
// and the synthesis service's access token, kept between announcements.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "http/http_settings.h"
#include "http/request_abort.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"
#include "text/types.h"
#include "voice/speech_trouble.h"

namespace lanhe {

struct Voice {
    ServiceHosts hosts;
    SpeechSettings speech;
    HttpSettings http;
    // Where the speech files are kept; ends with "/".
    Text temp_folder;
    // What the sounds play through; null: nothing is played, the requests are still made.
    std::shared_ptr<AudioOutput> audio;

    // The synthesis service's access token, in memory only (never written or shown), kept
    // until shortly before `speech_token_expiry` or until the service refuses it. Guarded by
    // `token_mutex`.
    Text speech_token;
    // Announcements follow one another, in the order they come.
    std::mutex announce_mutex;
    // What the token's expiry and an announcement's wait are measured on; null: the
    // machine's own clock.
    Clock* clock = nullptr;
    std::chrono::steady_clock::time_point speech_token_expiry{};
    // The start of the session fetches the token while an announcement may be under way.
    std::mutex token_mutex{};
    SystemClock own_clock{};
    // Where each announcement's outcome is written; null: nowhere.
    Log* log = nullptr;
    // Told what the speech service said of each token fetch and synthesis that it answered
    // (none once it speaks again); may be empty. Called on the announcing thread.
    std::function<void(SpeechTrouble)> report_trouble{};
    // Held while a token is fetched, so that a second caller waits for that token (the one
    // fetched ahead at the session's start) instead of asking the service once more.
    std::timed_mutex token_fetch_mutex{};
    // Where the clips of the receipt sentences are kept (clip_cache.h), ending with "/";
    // empty: no clips are fetched or joined.
    Text clip_folder{};
    // Told on the announcing thread when a receipt found a clip of its sentence missing or
    // damaged, so that it is fetched again; may be empty.
    std::function<void()> clips_missing{};
    // Cancelled when the program ends: a phrase or token request under way is cut short, so
    // that the end does not wait for a slow speech service; null: never.
    CancelToken* ending = nullptr;
};

// Passes `trouble` on to the voice's report, when it has one.
inline void report_speech_trouble(const Voice& voice, SpeechTrouble trouble) {
    if (voice.report_trouble) voice.report_trouble(trouble);
}

// The voice's clock.
inline Clock& voice_clock(Voice& voice) {
    return voice.clock ? *voice.clock : voice.own_clock;
}

}  // namespace lanhe
