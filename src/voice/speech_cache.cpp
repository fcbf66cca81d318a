#include "voice/speech_cache.h"

#include <string>

#include "http/inet_fetch.h"
#include "platform/random.h"
#include "text/encoding.h"
#include "text/md5.h"
#include "text/reply_text.h"
#include "voice/audio_files.h"
#include "voice/audio_reply.h"
#include "voice/local_voice.h"

namespace lanhe {

namespace {

Bytes bytes_of(const Text& text) {
    return Bytes(text.begin(), text.end());
}

bool has_words(const Text& text) {
    return !trim_spaces(text).empty();
}

// A folder that does not exist receives nothing (rather than files beside it).
Text save_folder_of(const Text& save_folder) {
    if (!folder_exists(save_folder)) return {};
    return save_folder.back() == '/' ? save_folder : save_folder + "/";
}

// The free address carries no secret and stays on HTTP; the translator's address carries the
// application id, so it goes over HTTPS.
Text speech_url(const Voice& setup, const Text& text, bool use_free_host) {
    const Text encoded = url_encode(text, false, true);
    if (use_free_host)
        return "http://" + setup.hosts.speech_free + "/text2audio?lan=zh&ie=UTF-8&text=" + encoded;
    return "https://" + setup.hosts.speech_translator +
           "/V2/Http.svc/Speak?language=zh-CN&appid=" + setup.speech.translator_appid +
           "&text=" + encoded + "&format=audio/mp3&options=MaxQuality";
}

Bytes download_speech(const Voice& setup, const Text& text, bool use_free_host) {
    Text headers;
    InetFetchOptions options;
    options.headers_out = &headers;
    options.cancel = setup.ending;
    Bytes body = http_fetch_inet(setup.http, speech_url(setup, text, use_free_host), options);
    return is_audio_reply(body, headers) ? body : Bytes();
}

// The cache file of a text, downloaded first when there is none; empty when no audio could
// be had.
Text cached_speech(const Voice& setup, const Text& text, bool use_free_host,
                   const Text& save_folder) {
    const Text cache = setup.temp_folder + md5_hex(bytes_of(text)) + ".mp3";
    Bytes downloaded;
    if (!file_exists(cache)) {
        downloaded = download_speech(setup, text, use_free_host);
        if (!downloaded.empty()) write_whole_file(cache, downloaded);
    }
    if (!save_folder.empty()) {
        const Text copy = save_folder + text + ".mp3";
        if (!downloaded.empty())
            write_whole_file(copy, downloaded);
        else if (file_exists(cache))
            copy_whole_file(cache, copy);
    }
    return file_exists(cache) ? cache : Text();
}

Text cached_audio(const Voice& setup, const Bytes& audio, const Text& save_folder) {
    const Text cache = setup.temp_folder + md5_hex(audio) + ".mp3";
    if (!file_exists(cache)) write_whole_file(cache, audio);
    if (!save_folder.empty()) write_whole_file(save_folder + gbk("音频数据.mp3"), audio);
    return file_exists(cache) ? cache : Text();
}

}  // namespace

void speak_text(const Voice& speaker, const Text& text, bool use_free_host, const Bytes* audio,
                const Text& file, const Text& save_folder) {
    const Text save = save_folder_of(save_folder);
    const bool words = has_words(text);
    Text sound;
    if (words)
        sound = cached_speech(speaker, text, use_free_host, save);
    else if (audio)
        sound = cached_audio(speaker, *audio, save);
    else if (file_exists(file))
        sound = file;

    // Each phrase plays under a new name, so it never cuts off one that still plays.
    const Text alias = random_chinese_text(10);
    if (!sound.empty() && play_mp3(speaker, sound, alias)) return;
    if (words && speaker.speech.offline_voice && speaker.audio)
        speaker.audio->play(local_voice_wav(text), alias);
}

bool play_mp3(const Voice& speaker, const Text& file, const Text& alias) {
    return speaker.audio && speaker.audio->play(read_whole_file(file), alias);
}

}  // namespace lanhe
