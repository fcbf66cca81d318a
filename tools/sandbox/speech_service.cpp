#include "speech_service.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "mp3_speech.h"
#include "random_text.h"

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

Reply json_reply(const Json& document, int status = 200) {
    return text_reply("application/json", document.dump(), status);
}

Reply mp3_reply(const std::string& text) {
    std::string mp3 = speak_mp3(text);
    if (mp3.empty())
        return json_reply({{"err_no", 503}, {"err_msg", "tts engine internal error."}});
    return text_reply("audio/mp3", std::move(mp3));
}

Reply unavailable() {
    return text_reply("text/html", "<html><body><h1>503 Service Unavailable</h1></body></html>",
                      503);
}

Reply not_found() {
    return text_reply("text/html", "<html><body><h1>404 Not Found</h1></body></html>", 404);
}

}  // namespace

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

void SpeechService::expire_tokens() {
    std::lock_guard lock(mutex_);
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
    const std::string issued = std::to_string(std::time(nullptr));
    const std::string token = "24." + random_hex(32) + ".2592000." + issued + "." +
                              random_digits(6) + "-" + random_digits(8);
    {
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
    if (!available())
        return json_reply({{"err_msg", "tts engine internal error."}, {"err_no", 503}});
    const std::string text = parameter(request.query, "tex");
    const std::string token = parameter(request.query, "tok");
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
    return mp3_reply(text);
}

Reply SpeechService::free_speech(const Request& request) {
    if (request.path != "/text2audio") return not_found();
    if (!available()) return unavailable();
    const std::string text = parameter(request.query, "text");
    if (text.empty() || !is_valid_utf8(text))
        return json_reply({{"err_no", 501}, {"err_msg", "text param error"}});
    return mp3_reply(text);
}

Reply SpeechService::translator(const Request& request) {
    if (request.path != "/V2/Http.svc/Speak") return not_found();
    if (!available()) return unavailable();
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
