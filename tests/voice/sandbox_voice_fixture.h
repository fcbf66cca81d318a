#pragma once
// A voice test against one sandbox for the whole suite: the voice's token and synthesis hosts,
// its application's credentials and the sandbox's CA, with the sandbox's log cleared for each
// test. A test sets up the voice itself, once it has changed what it needs.
#include "support/sandbox_process.h"
#include "voice/voice_fixture.h"

namespace lanhe::testing {

class SandboxVoiceTest : public VoiceTest {
protected:
    static void SetUpTestSuite() {
        SandboxOptions options;
        options.hold_ms = 1000;
        sandbox = new SandboxProcess(options);
    }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
    }

    SandboxVoiceTest() {
        EXPECT_TRUE(sandbox->ready());
        http.ca_file = sandbox->ca_path();
        hosts.speech_token = sandbox->host("speech_token");
        hosts.speech_synthesis = sandbox->host("speech_synthesis");
        speech.client_id = sandbox->client_id();
        speech.client_secret = sandbox->client_secret();
        sandbox->control().clear_log();
    }

    inline static SandboxProcess* sandbox = nullptr;
};

}  // namespace lanhe::testing
