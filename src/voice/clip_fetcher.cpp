/*
 * Fills the clip cache from the synthesis service on a worker thread. fetch_missing() sets wanted_
 * under the mutex and wakes run(), which makes one pass of fetch_missing_clips and then tells
 * pass_done_. Within a pass, fetch_clip asks for one clip at a time and checks the reply before
 * the cache is given it.
 */
#include "voice/clip_fetcher.h"

#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "voice/audio_reply.h"
#include "voice/speech_token.h"
#include "voice/synthesis_request.h"

namespace lanhe {
namespace {

// The service's format number of a WAV of 16 kHz, 16-bit mono samples.
constexpr const char* WAV_FORMAT = "&aue=6";

struct ClipReply {
    Bytes body;
    Text headers;
};

ClipReply ask_for_clip(Voice& voice, const Text& token, const Text& text, CancelToken& cancel) {
    ClipReply reply;
    ObjectFetchOptions options;
    options.headers_out = &reply.headers;
    options.cancel = &cancel;
    reply.body = http_fetch_object(
        voice.http, synthesis_url(voice, token, text, RECEIPT_CLIP_VOICE.per) + WAV_FORMAT,
        options);
    return reply;
}

}  // namespace

Bytes fetch_clip(Voice& voice, const Text& text, CancelToken& cancel) {
    const Text token = speech_token(voice, &cancel);
    ClipReply reply = ask_for_clip(voice, token, text, cancel);
    // Audio is ruled out before the body is read as a refusal. There is one retry: a second
    // refusal, or no new token, ends as empty bytes.
    if (!is_audio_reply(reply.body, reply.headers) && is_token_refusal(reply.body)) {
        forget_speech_token(voice, token);
        const Text renewed = speech_token(voice, &cancel);
        if (!renewed.empty()) reply = ask_for_clip(voice, renewed, text, cancel);
    }
    return is_audio_reply(reply.body, reply.headers) ? std::move(reply.body) : Bytes();
}

int fetch_missing_clips(Voice& voice, CancelToken& cancel) {
    if (voice.clip_folder.empty()) return 0;
    ClipCache cache(voice.clip_folder);
    int kept = 0;
    for (const Text& text : cache.missing()) {
        if (cancel.cancelled()) break;
        const Bytes wav = fetch_clip(voice, text, cancel);
        if (wav.empty() && !cancel.cancelled()) {
            // No audio: the service answered with an error or not at all. Another clip would
            // fare the same; the next sign-in tries again.
            break;
        }
        if (cache.keep(text, wav)) ++kept;
    }
    return kept;
}

ClipFetcher::ClipFetcher(Voice& voice, std::function<void(int kept)> pass_done)
    : voice_(voice),
      pass_done_(std::move(pass_done)),
      worker_([this](std::stop_token stop) { run(stop); }) {}

void ClipFetcher::fetch_missing() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

void ClipFetcher::stop() {
    worker_.request_stop();
    // Not to be reached from pass_done_, which runs on the worker: a thread cannot join itself.
    if (worker_.joinable()) worker_.join();
}

void ClipFetcher::run(std::stop_token stop) {
    CancelToken cancel;
    // Declared after `cancel`, so it is destroyed first and cannot reach a dead token; it also
    // fires at once when the stop came earlier.
    const std::stop_callback end_request(stop, [&cancel] { cancel.cancel(); });
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return wanted_; })) return;
            // Cleared before the pass, so a call made during it brings another; several such calls
            // merge into one.
            wanted_ = false;
        }
        const int kept = fetch_missing_clips(voice_, cancel);
        if (pass_done_) pass_done_(kept);
    }
}

}  // namespace lanhe
