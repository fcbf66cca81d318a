// The speech hosts: tokens for the configured credentials only, and real MP3 speech.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mini_client.h"
#include "support/sandbox_process.h"

namespace lanhe::testing {
namespace {

// Percent-encodes every byte, as the program sends its texts.
std::string encode_all(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: with a signed char, values from 0x80 up would shift to a
    // negative index. Byte 0xE4 gives digits 14 and 4, so "%E4".
    for (unsigned char byte : text) {
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// True when LAME itself decodes the bytes as MP3 into a non-trivial sound.
bool decodes_as_mp3(const std::string& bytes, const std::string& folder) {
    // The file names are fixed, so a second call with the same folder overwrites the files of the
    // first.
    const std::string mp3 = folder + "/speech.mp3";
    const std::string wav = folder + "/speech.wav";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before lame opens it.
    std::ofstream(mp3, std::ios::binary) << bytes;
    if (std::system(("lame --quiet --decode '" + mp3 + "' '" + wav + "'").c_str()) != 0)
        return false;
    std::error_code error;
    return std::filesystem::file_size(wav, error) > 8000;
}

class SandboxSpeech : public ::testing::Test {
protected:
    SandboxSpeech() : client(sandbox) {}

    // Puts id and secret into the query as they are, so both must consist of characters that need
    // no encoding.
    std::string token_target(const std::string& id, const std::string& secret) {
        return "/oauth/2.0/token?grant_type=client_credentials&client_id=" + id +
               "&client_secret=" + secret;
    }

    // Default-constructed before client, which takes it as its argument; this order of declaration
    // has to stay.
    SandboxProcess sandbox;
    MiniClient client;
};

TEST_F(SandboxSpeech, TokenAndSynthesisGiveRealMp3) {
    ASSERT_TRUE(sandbox.ready());
    const Fetched token = client.fetch("GET", "speech_token",
                                       token_target(sandbox.client_id(), sandbox.client_secret()));
    EXPECT_EQ(token.body.rfind("{\"access_token\":\"", 0), 0u);
    EXPECT_NE(token.body.find("\"expires_in\":2592000"), std::string::npos);
    const std::string access = between(token.body, "access_token\":\"", "\"");
    // An empty token would be refused by the synthesis host, so the test stops here rather than
    // failing on the sound.
    ASSERT_FALSE(access.empty());

    // The request names no aue, and the reply is MP3.
    const Fetched speech =
        client.fetch("GET", "speech_synthesis",
                     "/text2audio?tex=" + encode_all("微信收款到账一十二点五元，欢迎再次光临！") +
                         "&tok=" + access + "&cuid=abcdefghij&ctp=1&lan=zh&vol=5&per=0");
    EXPECT_EQ(speech.content_type, "audio/mp3");
    EXPECT_TRUE(decodes_as_mp3(speech.body, sandbox.state_dir()));
}

// aue=6 gives a WAV of 16 kHz, 16-bit mono samples, aue=4 the same samples without a header.
TEST_F(SandboxSpeech, SynthesisGivesWavAndRawPcmByFormat) {
    ASSERT_TRUE(sandbox.ready());
    const std::string access =
        between(client
                    .fetch("GET", "speech_token",
                           token_target(sandbox.client_id(), sandbox.client_secret()))
                    .body,
                "access_token\":\"", "\"");
    // Ends in "aue=" so that each request below only appends its format digit and is otherwise the
    // same.
    const std::string target = "/text2audio?tex=" + encode_all("九") + "&tok=" + access +
                               "&cuid=abcdefghij&ctp=1&lan=zh&vol=5&per=0&aue=";
    const Fetched wav = client.fetch("GET", "speech_synthesis", target + "6");
    const Fetched pcm = client.fetch("GET", "speech_synthesis", target + "4");
    EXPECT_EQ(wav.content_type, "audio/wav");
    EXPECT_EQ(pcm.content_type.rfind("audio/basic;codec=pcm;rate=16000", 0), 0u);
    // The header takes 44 bytes. The assertion also protects substr(44), which throws when the
    // body is shorter than that.
    ASSERT_GT(wav.body.size(), 44u);
    EXPECT_EQ(wav.body.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.body.substr(8, 8), "WAVEfmt ");
    // The rate is stored with its low byte first: 0x3E80 is 16,000. The length 4 is given because
    // the literal contains zero bytes, where a plain string would end.
    EXPECT_EQ(wav.body.substr(24, 4), std::string("\x80\x3E\0\0", 4));  // 16,000 Hz
    // After the header, the WAV must match the raw samples byte for byte.
    EXPECT_EQ(wav.body.substr(44), pcm.body);
    EXPECT_GT(pcm.body.size(), 16000u / 10);  // a tenth of a second at least

    // An unknown format is answered with a JSON error, so the content type shows that no sound
    // came.
    const Fetched other = client.fetch("GET", "speech_synthesis", target + "9");
    EXPECT_EQ(other.content_type, "application/json");
    EXPECT_NE(other.body.find("\"err_no\":501"), std::string::npos);
}

TEST_F(SandboxSpeech, WrongCredentialsAndTokensGetTheServicesErrors) {
    ASSERT_TRUE(sandbox.ready());
    // Only the id is wrong; the secret is the right one, so the refusal comes from the id.
    const Fetched refused =
        client.fetch("GET", "speech_token", token_target("nobody", sandbox.client_secret()));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body.find("access_token"), std::string::npos);
    EXPECT_NE(refused.body.find("\"error\":\"invalid_client\""), std::string::npos);

    // The blank tok brings error 502 in a JSON body in place of audio.
    const Fetched speech =
        client.fetch("GET", "speech_synthesis",
                     "/text2audio?tex=%E4%BD%A0&tok=&cuid=abcdefghij&ctp=1&lan=zh&vol=5&per=0");
    EXPECT_EQ(speech.content_type, "application/json");
    EXPECT_NE(speech.body.find("\"err_no\":502"), std::string::npos);
    EXPECT_NE(speech.body.find("\"err_msg\""), std::string::npos);

    // The translator reports a wrong appid through the HTTP status, without audio.
    const Fetched translator =
        client.fetch("GET", "speech_translator",
                     "/V2/Http.svc/Speak?language=zh-CN&appid=WRONG&text=%E4%BD%A0"
                     "&format=audio/mp3&options=MaxQuality");
    EXPECT_EQ(translator.status, 400);
    EXPECT_EQ(translator.content_type.find("audio/mp3"), std::string::npos);
}

TEST_F(SandboxSpeech, TranslatorAndFreeHostSpeakWithoutToken) {
    ASSERT_TRUE(sandbox.ready());
    const std::string text = encode_all("欢迎使用澜禾微信收款监控系统");
    const Fetched translator =
        client.fetch("GET", "speech_translator",
                     "/V2/Http.svc/Speak?language=zh-CN&appid=" + sandbox.translator_appid() +
                         "&text=" + text + "&format=audio/mp3&options=MaxQuality");
    EXPECT_EQ(translator.content_type, "audio/mp3");
    EXPECT_TRUE(decodes_as_mp3(translator.body, sandbox.state_dir()));

    const Fetched free =
        client.fetch("GET", "speech_free", "/text2audio?lan=zh&ie=UTF-8&text=" + text);
    EXPECT_EQ(free.content_type, "audio/mp3");
    // Equal bytes also mean that the decoding check made on the translator's sound holds for this
    // one.
    EXPECT_EQ(free.body, translator.body);  // the same words, the same sound
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

TEST_F(SandboxSpeech, AnUnavailableServiceGivesNoAudioUntilItIsBack) {
    ASSERT_TRUE(sandbox.ready());
    const std::string target = "/text2audio?lan=zh&ie=UTF-8&text=%E4%BD%A0";
    ASSERT_TRUE(sandbox.control().set_speech_available(false));
    EXPECT_EQ(client.fetch("GET", "speech_free", target).status, 503);
    // The credentials are right, so it is the switched-off service that withholds the token.
    const Fetched token = client.fetch("GET", "speech_token",
                                       token_target(sandbox.client_id(), sandbox.client_secret()));
    EXPECT_EQ(token.body.find("access_token"), std::string::npos);
    ASSERT_TRUE(sandbox.control().set_speech_available(true));
    // The same request that got 503 now brings audio, without a restart of the sandbox.
    EXPECT_EQ(client.fetch("GET", "speech_free", target).content_type, "audio/mp3");
}

}  // namespace
}  // namespace lanhe::testing
