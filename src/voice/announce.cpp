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
#include "voice/local_voice.h"
#include "voice/speech_token.h"

namespace lanhe {

namespace {

constexpr const char* FILE_PREFIX = "baidu_yuyin_";
constexpr const char* FILE_SUFFIX = ".mp3";

// The player of the main window's media control: each announcement cuts off the one before.
const Text& announcement_player() {
    static const Text name = gbk("媒体播放1");
    return name;
}

// The synthesis request carries the access token, so it goes over HTTPS.
Text synthesis_url(const Voice& setup, const Text& token, const Text& text, int voice) {
    return "https://" + setup.hosts.speech_synthesis +
           "/text2audio?tex=" + url_encode(text, false, true) + "&tok=" + token +
           "&cuid=" + random_text(10) + "&ctp=1&lan=zh&vol=5&per=" + std::to_string(voice);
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

// Which voice spoke the announcement, and why not the online one.
void log_outcome(const Voice& speaker, const Text& text, bool online_audio, bool played,
                 bool spoken_locally) {
    if (!speaker.log) return;
    Text outcome;
    if (played) {
        outcome = "online voice";
    } else {
        const Text why = online_audio ? "the online audio could not be played"
                                      : "no online audio within " +
                                            std::to_string(speaker.speech.online_wait_ms) + " ms";
        if (spoken_locally)
            outcome = "local voice (" + why + ")";
        else if (!speaker.speech.offline_voice)
            outcome = "none (" + why + "; the local voice is turned off)";
        else
            outcome = "none (" + why + "; no sound output)";
    }
    speaker.log->line("announce", outcome + ": " + text);
}

}  // namespace

Spoken announce(Voice& speaker, const Text& text, int voice) {
    std::lock_guard lock(speaker.announce_mutex);
    const Bytes mp3 = audio_in_time(speaker, text, voice);
    const bool played = !mp3.empty() && play_synthesis(speaker, mp3);
    const bool spoken_locally = !played && speaker.speech.offline_voice && speaker.audio &&
                                speaker.audio->play(local_voice_wav(text), announcement_player());
    log_outcome(speaker, text, !mp3.empty(), played, spoken_locally);
    remove_old_announcements(speaker);
    return played ? Spoken::online : spoken_locally ? Spoken::local : Spoken::none;
}

void remove_old_announcements(const Voice& speaker) {
    keep_newest_files(speaker.temp_folder, FILE_PREFIX, FILE_SUFFIX, KEPT_ANNOUNCEMENTS);
}

}  // namespace lanhe
