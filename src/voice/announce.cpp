#include "voice/announce.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "platform/random.h"
#include "text/encoding.h"
#include "text/reply_text.h"
#include "voice/audio_files.h"
#include "voice/audio_reply.h"
#include "voice/clip_cache.h"
#include "voice/clip_words.h"
#include "voice/joined_speech.h"
#include "voice/local_voice.h"
#include "voice/speech_token.h"
#include "voice/synthesis_request.h"

namespace lanhe {

namespace {

constexpr const char* FILE_PREFIX = "baidu_yuyin_";
constexpr const char* FILE_SUFFIX = ".mp3";

// The player of the main window's media control: each announcement cuts off the one before.
const Text& announcement_player() {
    static const Text name = gbk("媒体播放1");
    return name;
}

struct SynthesisReply {
    Bytes body;
    Text headers;

    bool audio() const { return is_audio_reply(body, headers); }
};

SynthesisReply synthesize(const Voice& setup, const Text& token, const Text& text, int voice,
                          CancelToken& cancel) {
    SynthesisReply reply;
    ObjectFetchOptions synthesis;
    synthesis.headers_out = &reply.headers;
    synthesis.cancel = &cancel;
    reply.body = http_fetch_object(setup.http, synthesis_url(setup, token, text, voice), synthesis);
    return reply;
}

// The announcement's audio from the service; empty when it gave none. A token the service
// refuses is fetched anew and the synthesis asked once more.
Bytes online_audio(Voice& speaker, const Text& text, int voice, CancelToken& cancel) {
    const Text token = speech_token(speaker, &cancel);
    SynthesisReply reply = synthesize(speaker, token, text, voice, cancel);
    if (!reply.audio() && is_token_refusal(reply.body)) {
        forget_speech_token(speaker, token);
        const Text renewed = speech_token(speaker, &cancel);
        if (!renewed.empty()) reply = synthesize(speaker, renewed, text, voice, cancel);
    }
    if (reply.audio())
        report_speech_trouble(speaker, SpeechTrouble::none);
    else if (const SpeechTrouble trouble = synthesis_trouble(reply.body);
             trouble != SpeechTrouble::none)
        report_speech_trouble(speaker, trouble);
    return reply.audio() ? std::move(reply.body) : Bytes();
}

// The online audio when it comes within the voice's wait; empty otherwise. The request runs on
// a worker so that the wait can end it: a payment announced late is of no use at the counter.
Bytes audio_in_time(Voice& speaker, const Text& text, int voice) {
    CancelToken cancel;
    StopSignal done;
    Bytes audio;
    std::thread fetch([&] {
        audio = online_audio(speaker, text, voice, cancel);
        done.request_stop();
    });
    voice_clock(speaker).sleep_for(std::chrono::milliseconds(speaker.speech.online_wait_ms), done);
    const bool in_time = done.stop_requested();
    if (!in_time) cancel.cancel();
    fetch.join();
    return in_time ? std::move(audio) : Bytes();
}

// The MP3 stays in the temporary folder; the sound is played from the bytes at hand, so a
// full disk does not silence it.
bool play_synthesis(const Voice& setup, const Bytes& mp3) {
    write_whole_file(setup.temp_folder + FILE_PREFIX + random_text(8) + FILE_SUFFIX, mp3);
    return setup.audio && setup.audio->play(mp3, announcement_player());
}

bool play_sound(const Voice& setup, const Bytes& sound) {
    return !sound.empty() && setup.audio && setup.audio->play(sound, announcement_player());
}

// The receipt sentence joined from the cached clips; empty for another text or voice, or
// while a clip it needs is not cached (which the voice is told of).
Bytes joined_clips(const Voice& speaker, const Text& text, int voice) {
    if (voice != RECEIPT_CLIP_VOICE.per) return {};
    Bytes joined = joined_receipt_wav(speaker, text);
    if (joined.empty() && receipt_clips(text) && speaker.clips_missing) speaker.clips_missing();
    return joined;
}

struct Outcome {
    Spoken spoken = Spoken::none;
    bool asked_online = false;  // the sentence was asked of the service
    bool online_audio = false;  // and came in time
    Text local_fault{};         // why the local voice could not speak, when it was asked
};

// Which voice spoke the announcement, and why not the sentence from the service.
void log_outcome(const Voice& speaker, const Text& text, const Outcome& outcome) {
    if (!speaker.log) return;
    const Text why =
        !outcome.asked_online ? "voice = segments"
        : outcome.online_audio
            ? "the online audio could not be played"
            : "no online audio within " + std::to_string(speaker.speech.online_wait_ms) + " ms";
    Text said;
    switch (outcome.spoken) {
        case Spoken::online:
            said = "online voice";
            break;
        case Spoken::clips:
            said = "online voice from the cached clips (" + why + ")";
            break;
        case Spoken::local:
            said = "local voice (" + why + ")";
            break;
        case Spoken::none:
            said = "none (" + why +
                   (!speaker.speech.offline_voice  ? "; the local voice is turned off)"
                    : !outcome.local_fault.empty() ? "; " + outcome.local_fault + ")"
                                                   : "; no sound output)");
            break;
    }
    speaker.log->line("announce", said + ": " + text);
}

}  // namespace

// What speaks: with `voice = segments` a receipt's sentence comes from the cached clips at
// once, without asking the service; otherwise the service's sentence when it comes in time,
// else the clips, else the local voice.
Spoken announce(Voice& speaker, const Text& text, int voice) {
    std::lock_guard lock(speaker.announce_mutex);
    const bool clips_first = speaker.speech.voice == AnnouncementVoice::segments;
    Bytes clips = clips_first ? joined_clips(speaker, text, voice) : Bytes();
    Outcome outcome{.asked_online = clips.empty()};
    const Bytes mp3 = outcome.asked_online ? audio_in_time(speaker, text, voice) : Bytes();
    outcome.online_audio = !mp3.empty();
    if (outcome.online_audio && play_synthesis(speaker, mp3)) {
        outcome.spoken = Spoken::online;
    } else {
        if (clips.empty()) clips = joined_clips(speaker, text, voice);
        if (play_sound(speaker, clips))
            outcome.spoken = Spoken::clips;
        else if (speaker.speech.offline_voice &&
                 play_sound(speaker, local_voice_wav(text, &outcome.local_fault)))
            outcome.spoken = Spoken::local;
    }
    log_outcome(speaker, text, outcome);
    remove_old_announcements(speaker);
    return outcome.spoken;
}

void remove_old_announcements(const Voice& speaker) {
    keep_newest_files(speaker.temp_folder, FILE_PREFIX, FILE_SUFFIX, KEPT_ANNOUNCEMENTS);
}

}  // namespace lanhe
