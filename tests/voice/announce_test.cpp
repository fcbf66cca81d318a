/*
 * Drives announce() from a text to a played sound against local servers. It fetches an access
 * token, sends the text with that token to the synthesis host, keeps the MP3 that comes back and
 * plays it; the result says whether the online service, the local voice or neither spoke. The
 * fixture answers both requests from one HTTPS server, using reply members that a test sets before
 * it calls announce(). Tests that change the hosts or the speech settings call set_up_voice()
 * again to begin with a fresh voice.
 */
#include "voice/announce.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "http/http_settings.h"
#include "support/fake_hosts.h"
#include "support/local_server.h"
#include "support/test_ca.h"
#include "voice/speech_server.h"
#include "voice/voice_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using testing::bytes;

const std::string RECEIPT = "微信收款到账一十二点五元，欢迎再次光临！";
// RECEIPT goes in through gbk(), yet the query has to carry these UTF-8 bytes, three for each
// character, so the text is converted on its way out.
const std::string RECEIPT_UTF8_ENCODED =
    "%E5%BE%AE%E4%BF%A1%E6%94%B6%E6%AC%BE%E5%88%B0%E8%B4%A6%E4%B8%80%E5%8D%81%E4%BA%8C"
    "%E7%82%B9%E4%BA%94%E5%85%83%EF%BC%8C%E6%AC%A2%E8%BF%8E%E5%86%8D%E6%AC%A1%E5%85%89"
    "%E4%B8%B4%EF%BC%81";
// The ID3 at the start is enough to pass for an MP3, even when the reply's type does not name
// audio.
const std::string MP3 = "ID3\x04 synthesised speech";

// The token and synthesis hosts on one local HTTPS server whose replies a test chooses.
class AnnounceTest : public testing::VoiceTest {
protected:
    // The CA's file lives in the temporary folder of the process, not in the test's own.
    static void SetUpTestSuite() { test::TestCa::instance(); }

    AnnounceTest() : server(test::LocalServer::Scheme::https) {
        // The local server speaks HTTPS, so the client is given the test CA's file to check its
        // certificate against.
        http.ca_file = test::TestCa::instance().ca_file();
        // The handlers capture this and read the reply members when a request arrives, so a test
        // can change the replies after the server has started.
        server.handlers().Get("/oauth/2.0/token",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  res.set_content(token_reply, "application/json");
                              });
        server.handlers().Get("/text2audio",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  res.set_content(synthesis_body, synthesis_type.c_str());
                              });
        server.start();
        // Both hosts are the same server, so its request list holds both kinds of request in the
        // order they came.
        hosts.speech_token = server.host();
        hosts.speech_synthesis = server.host();
        speech.client_id = "abcdefghijklmnopqrstuvwx";
        speech.client_secret = "0123456789abcdefghijklmnopqrstuv";
        set_up_voice();
    }

    // Gives the path and query of the first synthesis request, or empty text if none came. After
    // several announcements it still shows the first.
    std::string synthesis_target() {
        for (const auto& request : server.requests())
            if (request.target.starts_with("/text2audio?")) return request.target;
        return {};
    }

    std::string token_reply =
        R"({"access_token":"24.6c5e1ff1.2592000.1.282335-1234","expires_in":2592000})";
    std::string synthesis_body = MP3;
    std::string synthesis_type = "audio/mp3";
    // Declared after the reply members and therefore destroyed before them, since its handlers
    // read them.
    test::LocalServer server;
};

TEST_F(AnnounceTest, TokenRequestCarriesTheCredentials) {
    announce(voice(), gbk(RECEIPT));
    // Ends the test here if no request came, before [0] reads from an empty list.
    ASSERT_GE(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              "/oauth/2.0/token?grant_type=client_credentials&client_id=abcdefghijklmnopqrstuvwx"
              "&client_secret=0123456789abcdefghijklmnopqrstuv");
}

TEST_F(AnnounceTest, TokenIsCutFromTheReply) {
    // The token stays empty unless access_token has a closed, non-empty value: the refresh_token
    // in front of it is not taken instead, and neither is a value without its closing quote.
    const struct {
        std::string reply;
        Text token;
    } cases[] = {
        {R"({"access_token":"24.6c5e.2592000","expires_in":2592000})", "24.6c5e.2592000"},
        {R"({"refresh_token":"x","access_token":"","scope":"audio_tts_post"})", ""},
        {R"({"error":"invalid_client","error_description":"unknown client id"})", ""},
        {R"({"access_token":"unterminated)", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        token_reply = c.reply;
        set_up_voice();  // a voice keeps its token: each case starts without one
        announce(voice(), gbk(RECEIPT));
        EXPECT_EQ(voice().speech_token, c.token) << c.reply;
    }
}

TEST_F(AnnounceTest, QueryCarriesTheTextAsUtf8BytesThenTokenAndFixedValues) {
    announce(voice(), gbk(RECEIPT));
    // The cuid is matched by its shape, ten letters or digits, and the token's dots are escaped so
    // that they match only dots. regex_match has to cover the whole target, which fixes the order
    // of the parameters and rules out extra ones.
    const std::regex expected("/text2audio\\?tex=" + RECEIPT_UTF8_ENCODED +
                              "&tok=24\\.6c5e1ff1\\.2592000\\.1\\.282335-1234"
                              "&cuid=[0-9A-Za-z]{10}&ctp=1&lan=zh&vol=5&per=0");
    EXPECT_TRUE(std::regex_match(synthesis_target(), expected)) << synthesis_target();
}

TEST_F(AnnounceTest, VoiceNumberGoesOutAsPer) {
    // The third argument takes the place of the default that goes out as per=0.
    announce(voice(), gbk("登陆成功"), 3);
    EXPECT_TRUE(synthesis_target().ends_with("&per=3")) << synthesis_target();
}

TEST_F(AnnounceTest, Mp3IsKeptAndPlayedOnTheAnnouncementPlayer) {
    EXPECT_EQ(announce(voice(), gbk(RECEIPT)), Spoken::online);
    const auto kept = kept_mp3s();
    ASSERT_EQ(kept.size(), 1u);
    // The file has to hold the reply's bytes unchanged, the same bytes that the player gets.
    EXPECT_EQ(testing::read_bytes(temp() / kept[0]), bytes(MP3));
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, bytes(MP3));
    EXPECT_EQ(played[0].player, gbk("媒体播放1"));
}

struct SynthesisAnswer {
    std::string type;
    std::string body;
};

// The same test of a reply as the phrase cache makes: audio by its type or by its first bytes.
TEST_F(AnnounceTest, AnswerNamedAsAudioOrStartingLikeAnMp3IsPlayed) {
    // Either sign is enough. The first answer has only an audio type, and the last two have only
    // their first bytes, ID3 or FF FB; the type's letter case does not matter.
    const SynthesisAnswer answers[] = {
        {"audio/mpeg", "any bytes the service calls audio"},
        {"Audio/MP3", MP3},
        {"application/octet-stream", MP3},
        {"application/octet-stream", "\xFF\xFB\x90\x64 bare mp3 frame"},
    };
    for (const auto& answer : answers) {
        synthesis_type = answer.type;
        synthesis_body = answer.body;
        announce(voice(), gbk(RECEIPT));
    }
    EXPECT_EQ(kept_mp3s().size(), std::size(answers));
    const auto played = audio->played();
    ASSERT_EQ(played.size(), std::size(answers));
    // Sounds are recorded in the order they were played, so each index belongs to the answer with
    // the same index.
    for (std::size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ(played[i].sound, bytes(answers[i].body)) << answers[i].type;
}

TEST_F(AnnounceTest, AnswerThatIsNoAudioWritesAndPlaysNothing) {
    // An audio type with an empty body is not played, and the words audio/mp3 inside a plain text
    // body count for nothing.
    const SynthesisAnswer answers[] = {
        {"application/json",
         R"({"err_no":502,"err_msg":"access token invalid or no longer valid"})"},
        {"audio/mp3", ""},
        {"text/html", "<html>Service Unavailable</html>"},
        {"text/plain", "audio/mp3 is what was asked for"},
    };
    for (const auto& answer : answers) {
        synthesis_type = answer.type;
        synthesis_body = answer.body;
        EXPECT_EQ(announce(voice(), gbk(RECEIPT)), Spoken::none) << answer.type;
    }
    EXPECT_TRUE(voice_files().empty());
    EXPECT_TRUE(audio->played().empty());
}

TEST_F(AnnounceTest, EmptyTokenStillAsksForSynthesis) {
    token_reply = R"({"error":"invalid_client"})";
    synthesis_type = "application/json";
    synthesis_body = R"({"err_no":502})";
    announce(voice(), gbk(RECEIPT));
    // The parameter is sent with an empty value rather than left out, so &cuid= follows &tok=
    // directly.
    EXPECT_NE(synthesis_target().find("&tok=&cuid="), std::string::npos) << synthesis_target();
    EXPECT_TRUE(voice_files().empty());
}

TEST_F(AnnounceTest, EveryAnnouncementKeepsItsOwnFileAndPlaysOnTheSamePlayer) {
    announce(voice(), gbk(RECEIPT));
    announce(voice(), gbk("系统重启成功，请扫描登录微信"));
    EXPECT_EQ(kept_mp3s().size(), 2u);
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].player, played[1].player);
}

TEST_F(AnnounceTest, OfflineVoiceSpeaksWhenNoAudioComes) {
    speech.offline_voice = true;
    set_up_voice();
    synthesis_type = "application/json";
    synthesis_body = R"({"err_no":502})";
    // The JSON reply is no audio, so the local voice takes over. Its WAV goes to the same player
    // as an online MP3 but leaves no file in the voice folder.
    EXPECT_EQ(announce(voice(), gbk(RECEIPT)), Spoken::local);
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
    EXPECT_EQ(played[0].player, gbk("媒体播放1"));
    EXPECT_TRUE(voice_files().empty());
    // The local voice only makes samples: it opens no sound device, so no sound server's
    // client leaves its folders behind.
    EXPECT_EQ(sound_server_traces(), std::vector<std::string>{});
}

TEST_F(AnnounceTest, SynthesisRequestNeverGoesOutInTheClear) {
    // This server would record any request sent to it as plain HTTP, so an empty list of targets
    // shows that none was.
    testing::SpeechServer plain;  // an HTTP server where the synthesis host should be
    hosts.speech_synthesis = plain.host();
    set_up_voice();
    announce(voice(), gbk(RECEIPT));
    EXPECT_TRUE(plain.targets().empty());
    EXPECT_TRUE(audio->played().empty());
}

// A service that is down costs the announcement one try of each request, never a wait or a
// retry: a refused connection and a reset one alike.
TEST_F(AnnounceTest, ServiceDownPlaysNothingAndReturns) {
    const test::RefusingHost refusing;
    hosts.speech_token = refusing.host();
    hosts.speech_synthesis = refusing.host();
    set_up_voice();
    announce(voice(), gbk(RECEIPT));
    EXPECT_EQ(voice().speech_token, "");
    EXPECT_TRUE(audio->played().empty());
    EXPECT_TRUE(voice_files().empty());

    // Two separate hosts, so that the connections for the token and for the synthesis are counted
    // apart.
    const test::ResettingHost token_host;
    const test::ResettingHost synthesis_host;
    hosts.speech_token = token_host.host();
    hosts.speech_synthesis = synthesis_host.host();
    set_up_voice();
    announce(voice(), gbk(RECEIPT));
    // Exactly one connection shows that the token was asked for and not retried. For the synthesis
    // the test allows one try or none.
    EXPECT_EQ(token_host.connections(), 1);
    EXPECT_LE(synthesis_host.connections(), 1);
    EXPECT_EQ(voice().speech_token, "");
    EXPECT_TRUE(audio->played().empty());
    EXPECT_TRUE(voice_files().empty());
}

}  // namespace
}  // namespace lanhe
