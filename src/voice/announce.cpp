#include "voice/announce.h"

#include <mutex>
#include <string>

#include "http/object_fetch.h"
#include "platform/random.h"
#include "text/encoding.h"
#include "text/reply_text.h"
#include "voice/audio_files.h"
#include "voice/audio_reply.h"
#include "voice/local_voice.h"

namespace lanhe {

namespace {

// The player of the main window's media control: each announcement cuts off the one before.
const Text& announcement_player()
{
    static const Text name = gbk("媒体播放1");
    return name;
}

Text fetch_token(const Voice& setup)
{
    const Text url = "https://" + setup.hosts.speech_token +
                     "/oauth/2.0/token?grant_type=client_credentials&client_id=" +
                     setup.speech.client_id + "&client_secret=" + setup.speech.client_secret;
    return utf8_to_gbk(http_fetch_object(setup.http, url));
}

// The synthesis request carries the access token, so it goes over HTTPS.
Text synthesis_url(const Voice& setup, const Text& text, int voice)
{
    return "https://" + setup.hosts.speech_synthesis + "/text2audio?tex=" +
           url_encode(text, false, true) + "&tok=" + setup.speech_token + "&cuid=" + random_text(10) +
           "&ctp=1&lan=zh&vol=5&per=" + std::to_string(voice);
}

// The MP3 stays in the temporary folder; the sound is played from the bytes at hand, so a
// full disk does not silence it.
bool play_synthesis(const Voice& setup, const Bytes& mp3)
{
    write_whole_file(setup.temp_folder + "baidu_yuyin_" + random_text(8) + ".mp3", mp3);
    return setup.audio && setup.audio->play(mp3, announcement_player());
}

}  // namespace

void announce(Voice& speaker, const Text& text, int voice)
{
    std::lock_guard lock(speaker.announce_mutex);
    speaker.speech_token = fetch_token(speaker);
    speaker.speech_token = text_between(speaker.speech_token, "access_token\":\"", "\"");

    Text headers;
    ObjectFetchOptions synthesis;
    synthesis.headers_out = &headers;
    const Bytes mp3 =
        http_fetch_object(speaker.http, synthesis_url(speaker, text, voice), synthesis);
    if (is_audio_reply(mp3, headers) && play_synthesis(speaker, mp3))
        return;
    if (speaker.speech.offline_voice && speaker.audio)
        speaker.audio->play(local_voice_wav(text), announcement_player());
}

}  // namespace lanhe
