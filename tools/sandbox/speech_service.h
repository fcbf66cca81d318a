#pragma once
// The speech hosts: the token endpoint, the synthesis endpoint (which wants a token it
// issued; MP3, or by "aue" raw PCM or WAV), the free endpoint and the translator endpoint
// (which wants the application id).
#include <mutex>
#include <set>
#include <string>

#include "http_message.h"

namespace sandbox {

struct SpeechCredentials {
    std::string client_id;
    std::string client_secret;
    std::string translator_appid;
};

class SpeechService {
public:
    SpeechService();
    const SpeechCredentials& credentials() const { return credentials_; }
    // While unavailable, every endpoint answers with the service's error instead of its work.
    void set_available(bool available);
    bool available();
    // Every token issued so far runs out: the synthesis endpoint refuses it from now on.
    void expire_tokens();
    long tokens_issued();
    // The synthesis endpoint holds each answer this long (0: answers at once); clearing the
    // hold lets the held answers go.
    void set_synthesis_hold(int hold_ms);
    // The MP3 sentences are cut after `longest_ms` (0: whole), for measurements that must
    // not wait for one announcement to be heard before the next.
    void set_longest_sentence(int longest_ms);

    Reply token(const Request& request);
    Reply synthesis(const Request& request);
    Reply free_speech(const Request& request);
    Reply translator(const Request& request);

private:
    bool known_token(const std::string& token);
    bool expired_token(const std::string& token);
    void hold_synthesis();
    int longest_sentence_ms();

    SpeechCredentials credentials_;
    std::mutex mutex_;
    std::set<std::string> tokens_;
    std::set<std::string> expired_;
    long issued_ = 0;
    bool available_ = true;
    int synthesis_hold_ms_ = 0;
    int longest_sentence_ms_ = 0;
};

}  // namespace sandbox
