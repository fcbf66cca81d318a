#pragma once
// The token and synthesis hosts on one local HTTPS server that counts what it is asked, and a
// voice on a fake clock, for the tests of the kept token and of the announcement's wait.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/local_server.h"
#include "support/test_ca.h"
#include "voice/voice_fixture.h"

namespace lanhe::testing {

inline const std::string SPEECH_MP3 = "ID3\x04 synthesised speech";
inline const std::string TOKEN_REFUSED =
    R"({"err_detail":"Access token invalid or no longer valid","err_msg":"Access token invalid or no longer valid","err_no":502,"err_subcode":16,"tts_logid":1})";

class SpeechServiceTest : public VoiceTest {
    // Before the server, which uses them until it stops.
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int issued_ = 0;
    int synthesis_arrived_ = 0;

protected:
    static void SetUpTestSuite() { test::TestCa::instance(); }

    SpeechServiceTest() : server(test::LocalServer::Scheme::https) {
        http.ca_file = test::TestCa::instance().ca_file();
        server.handlers().Get(
            "/oauth/2.0/token", [this](const httplib::Request&, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                ++issued_;
                res.set_content(R"({"access_token":"tok-)" + std::to_string(issued_) +
                                    R"(","expires_in":)" + std::to_string(expires_in) + "}",
                                "application/json");
            });
        server.handlers().Get(
            "/text2audio", [this](const httplib::Request& req, httplib::Response& res) {
                std::unique_lock lock(mutex_);
                ++synthesis_arrived_;
                released_.notify_all();
                released_.wait_for(lock, std::chrono::seconds(10), [this] { return !holding_; });
                if (refused_tokens.count(req.get_param_value("tok")))
                    res.set_content(TOKEN_REFUSED, "application/json");
                else
                    res.set_content(SPEECH_MP3, "audio/mp3");
            });
        server.start();
        hosts.speech_token = server.host();
        hosts.speech_synthesis = server.host();
        speech.client_id = "abcdefghijklmnopqrstuvwx";
        speech.client_secret = "0123456789abcdefghijklmnopqrstuv";
    }

    ~SpeechServiceTest() override { release_synthesis(); }

    // The voice on the fake clock.
    Voice& clocked_voice() {
        set_up_voice();
        voice().clock = &clock;
        return voice();
    }

    // Synthesis replies wait until release_synthesis().
    void hold_synthesis() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }

    // Waits (in real time, up to a limit) until a synthesis request has come.
    bool wait_for_synthesis() {
        std::unique_lock lock(mutex_);
        return released_.wait_for(lock, std::chrono::seconds(10),
                                  [this] { return synthesis_arrived_ > 0; });
    }

    void release_synthesis() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }

    std::vector<std::string> targets_starting(const std::string& path) {
        std::vector<std::string> targets;
        for (const auto& request : server.requests())
            if (request.target.starts_with(path)) targets.push_back(request.target);
        return targets;
    }

    std::size_t token_requests() { return targets_starting("/oauth/2.0/token?").size(); }

    // The tokens the synthesis requests carried, in order.
    std::vector<std::string> synthesis_tokens() {
        std::vector<std::string> tokens;
        for (const auto& target : targets_starting("/text2audio?")) {
            const std::size_t at = target.find("&tok=") + 5;
            tokens.push_back(target.substr(at, target.find('&', at) - at));
        }
        return tokens;
    }

    long long expires_in = 2592000;
    std::set<std::string> refused_tokens;  // set before the requests come
    FakeClock clock;
    test::LocalServer server;
};

}  // namespace lanhe::testing
