#pragma once
// Fetching the clips in the background: after a sign-in, the clips missing from the cache (or
// damaged there) are asked of the synthesis service one at a time, on a worker of their own,
// so that no announcement waits for them.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "text/types.h"
#include "voice/clip_cache.h"
#include "voice/voice.h"

namespace lanhe {

class CancelToken;

// The clip of `text` (GBK) as the synthesis service speaks it: the sentence's request with
// "&aue=6" (WAV) added. Empty when the reply is no audio.
Bytes fetch_clip(Voice& voice, const Text& text, CancelToken& cancel);

// Fetches every clip the cache of `voice.clip_folder` lacks or holds damaged, one at a time,
// and keeps those that are real audio. Stops at the first reply without audio (the service is
// out of reach or refuses; the next pass tries again) or once cancelled. Returns how many
// clips were kept.
int fetch_missing_clips(Voice& voice, CancelToken& cancel);

class ClipFetcher {
public:
    // Fetches for `voice` (which outlives the fetcher); `pass_done`, when given, is told on
    // the worker how many clips each pass kept.
    explicit ClipFetcher(Voice& voice, std::function<void(int kept)> pass_done = {});
    ClipFetcher(const ClipFetcher&) = delete;
    ClipFetcher& operator=(const ClipFetcher&) = delete;
    // Ends the request under way and joins the worker.
    ~ClipFetcher() = default;

    // Wakes the worker for one pass over the clips; returns at once. Nothing happens without
    // a clip folder, or once stopped.
    void fetch_missing();

    // Ends the request under way and joins the worker; for the end of the program, while
    // other threads may still call fetch_missing().
    void stop();

private:
    void run(std::stop_token stop);

    Voice& voice_;
    std::function<void(int)> pass_done_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool wanted_ = false;
    std::jthread worker_;  // last: it starts once the rest is ready and stops first
};

}  // namespace lanhe
