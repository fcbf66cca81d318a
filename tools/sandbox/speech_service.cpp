/*
 * Answers a token endpoint and three speech endpoints, with credentials and tokens made up at run
 * time. token() checks the client credentials and stores a new token in tokens_, expire_tokens()
 * moves it to expired_, and synthesis() tells by those two sets whether a token is good, expired
 * or unknown. Each endpoint tests the path, then availability, then its parameters, and the first
 * failure decides the reply. mutex_ is not recursive and is held just for short accesses to the
 * shared state, so endpoint code calls the locking helpers without holding it.
 */
#include "speech_service.h"

#include <chrono>
#include <ctime>
#include <thread>

#include <nlohmann/json.hpp>

#include "mp3_speech.h"
#include "pcm_speech.h"
#include "random_text.h"

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// The status is 200 unless given: the synthesis errors are told by err_no in the body, while the
// HTTP status still says success.
Reply json_reply(const Json& document, int status = 200) {
    return text_reply("application/json", document.dump(), status);
}

Reply mp3_reply(const std::string& text, int longest_ms = 0) {
    std::string mp3 = speak_mp3(text, longest_ms);
    if (mp3.empty())
        return json_reply({{"err_no", 503}, {"err_msg", "tts engine internal error."}});
    return text_reply("audio/mp3", std::move(mp3));
}

// The synthesis endpoint's formats by "aue": 3 (the default) MP3, 4 raw PCM at 16 kHz, 6 WAV.
Reply synthesis_reply(const std::string& text, const std::string& format, int longest_ms) {
    // `longest_ms` reaches only the MP3 branch; PCM and WAV are made without it.
    if (format.empty() || format == "3") return mp3_reply(text, longest_ms);
    if (format != "4" && format != "6")
        return json_reply({{"err_detail", "aue param error"},
                           {"err_msg", "aue param error"},
                           {"err_no", 501},
                           {"err_subcode", 50000},
                           {"tts_logid", std::stoll(random_digits(10))}});
    std::string audio = format == "4" ? speak_pcm(text) : speak_wav(text);
    if (audio.empty())
        return json_reply({{"err_no", 503}, {"err_msg", "tts engine internal error."}});
    return text_reply(format == "4" ? "audio/basic;codec=pcm;rate=16000;channel=1" : "audio/wav",
                      std::move(audio));
}

Reply unavailable() {
    return text_reply("text/html", "<html><body><h1>503 Service Unavailable</h1></body></html>",
                      503);
}

Reply not_found() {
    return text_reply("text/html", "<html><body><h1>404 Not Found</h1></body></html>", 404);
}

}  // namespace

// Each instance draws new random credentials, so a client has to be given the ones from
// credentials().
SpeechService::SpeechService()
    : credentials_{random_alnum(24), random_alnum(32), random_hex(40, true)} {}

void SpeechService::set_available(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

bool SpeechService::available() {
    std::lock_guard lock(mutex_);
    return available_;
}

void SpeechService::set_longest_sentence(int longest_ms) {
    std::lock_guard lock(mutex_);
    longest_sentence_ms_ = longest_ms;
}

int SpeechService::longest_sentence_ms() {
    std::lock_guard lock(mutex_);
    return longest_sentence_ms_;
}

void SpeechService::set_synthesis_hold(int hold_ms) {
    std::lock_guard lock(mutex_);
    synthesis_hold_ms_ = hold_ms;
}

// Holds the answer while a hold is set, at most as long as it was when the request came.
void SpeechService::hold_synthesis() {
    using Clock = std::chrono::steady_clock;
    // Takes the lock anew for each look, so that set_synthesis_hold can change the value while an
    // answer is held; a lock kept through the sleep would block it.
    const auto held_ms = [this] {
        std::lock_guard lock(mutex_);
        return synthesis_hold_ms_;
    };
    // The end is fixed here, from the hold at arrival. With 2000 set, a later change to 5000 still
    // ends the wait at 2000 ms, while a change to 0 ends it at the next look, about 5 ms on.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(held_ms());
    while (held_ms() > 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SpeechService::expire_tokens() {
    std::lock_guard lock(mutex_);
    // merge leaves behind a token that expired_ already has; the clear drops it, so no token is in
    // both sets.
    expired_.merge(tokens_);
    tokens_.clear();
}

long SpeechService::tokens_issued() {
    std::lock_guard lock(mutex_);
    return issued_;
}

bool SpeechService::known_token(const std::string& token) {
    std::lock_guard lock(mutex_);
    return tokens_.count(token) > 0;
}

bool SpeechService::expired_token(const std::string& token) {
    std::lock_guard lock(mutex_);
    return expired_.count(token) > 0;
}

Reply SpeechService::token(const Request& request) {
    if (request.path != "/oauth/2.0/token") return not_found();
    if (!available())
        return json_reply({{"error", "temporarily_unavailable"}, {"error_description", "busy"}},
                          503);
    if (parameter(request.query, "grant_type") != "client_credentials")
        return json_reply({{"error", "unsupported_grant_type"},
                           {"error_description", "The authorization grant type is not supported"}},
                          400);
    if (parameter(request.query, "client_id") != credentials_.client_id)
        return json_reply({{"error", "invalid_client"}, {"error_description", "unknown client id"}},
                          401);
    if (parameter(request.query, "client_secret") != credentials_.client_secret)
        return json_reply(
            {{"error", "invalid_client"}, {"error_description", "Client authentication failed"}},
            401);
    // The token carries its time of issue as text, and expires_in promises 2592000 seconds, which
    // is 30 days. Nothing here counts that time: a token stays good until expire_tokens().
    const std::string issued = std::to_string(std::time(nullptr));
    const std::string token = "24." + random_hex(32) + ".2592000." + issued + "." +
                              random_digits(6) + "-" + random_digits(8);
    {
        // Stored before the reply is built, so the client can use the token as soon as it has read
        // it. The refresh token below is not kept.
        std::lock_guard lock(mutex_);
        tokens_.insert(token);
        ++issued_;
    }
    return json_reply({{"access_token", token},
                       {"expires_in", 2592000},
                       {"refresh_token", "25." + random_hex(32) + ".315360000." + issued + "." +
                                             random_digits(6) + "-" + random_digits(8)},
                       {"scope", "public audio_voice_assistant_get audio_tts_post wise_adapt"},
                       {"session_key", random_alnum(40)},
                       {"session_secret", random_hex(32)}});
}

Reply SpeechService::synthesis(const Request& request) {
    if (request.path != "/text2audio") return not_found();
    // Comes before the checks, so they see the state at the end of the hold: a token expired or a
    // service switched off meanwhile is refused.
    hold_synthesis();
    if (!available())
        return json_reply({{"err_msg", "tts engine internal error."}, {"err_no", 503}});
    const std::string text = parameter(request.query, "tex");
    const std::string token = parameter(request.query, "tok");
    // Tested ahead of the unknown case, since an expired token is missing from tokens_ too; the
    // subcode, 17 or 16, tells the client which it was.
    if (!known_token(token) && expired_token(token))
        return json_reply({{"err_detail", "Access token expired"},
                           {"err_msg", "Access token expired"},
                           {"err_no", 502},
                           {"err_subcode", 17},
                           {"tts_logid", std::stoll(random_digits(10))}});
    if (!known_token(token))
        return json_reply({{"err_detail", "Access token invalid or no longer valid"},
                           {"err_msg", "Access token invalid or no longer valid"},
                           {"err_no", 502},
                           {"err_subcode", 16},
                           {"tts_logid", std::stoll(random_digits(10))}});
    if (text.empty() || !is_valid_utf8(text))
        return json_reply({{"err_detail", "tex param error"},
                           {"err_msg", "tex param error"},
                           {"err_no", 501},
                           {"err_subcode", 50000},
                           {"tts_logid", std::stoll(random_digits(10))}});
    return synthesis_reply(text, parameter(request.query, "aue"), longest_sentence_ms());
}

Reply SpeechService::free_speech(const Request& request) {
    if (request.path != "/text2audio") return not_found();
    if (!available()) return unavailable();
    const std::string text = parameter(request.query, "text");
    if (text.empty() || !is_valid_utf8(text))
        return json_reply({{"err_no", 501}, {"err_msg", "text param error"}});
    // No token was asked for, and the set longest sentence does not apply: mp3_reply keeps its
    // default of 0.
    return mp3_reply(text);
}

Reply SpeechService::translator(const Request& request) {
    if (request.path != "/V2/Http.svc/Speak") return not_found();
    if (!available()) return unavailable();
    // The application id is the only credential here. It is compared with the one drawn in the
    // constructor, and a mismatch gets the 400 page before the text is looked at.
    if (parameter(request.query, "appid") != credentials_.translator_appid)
        return text_reply("text/html",
                          "<html><body><h1>Argument Exception</h1><p>Method: Speak()</p>"
                          "<p>Parameter: appId</p><p>Message: Invalid appId</p></body></html>",
                          400);
    const std::string text = parameter(request.query, "text");
    if (text.empty() || !is_valid_utf8(text))
        return text_reply(
            "text/html",
            "<html><body><h1>Argument Exception</h1><p>Parameter: text</p></body></html>", 400);
    return mp3_reply(text);
}

}  // namespace sandbox
