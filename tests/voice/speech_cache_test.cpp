/*
 * Runs speak_text and play_mp3 against a SpeechServer and compares three traces: the request
 * targets, the files left in the temporary folder and the sounds played. The fixture points
 * hosts.speech_free at the server and sets up the voice before each test, so a test that changes
 * hosts or speech calls set_up_voice() again. Speech fetched online is kept as the MD5 of the GBK
 * text plus .mp3, which is why the tests can name the expected file beforehand. Texts stand here
 * in UTF-8 and are converted by gbk() on the way in.
 */
#include "voice/speech_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_hosts.h"
#include "voice/speech_server.h"
#include "voice/voice_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::read_bytes;
using testing::SpeechServer;

const std::string LOGIN = "登陆成功";
const std::string LOGIN_DIGEST = "9db840522a52f81d7d4705a50377da68";  // MD5 of its GBK bytes
// Left at the defaults of Reply, the same as the server's own first reply, so tests that set no
// reply can still compare with its body.
const SpeechServer::Reply MP3_REPLY;

class SpeakTextTest : public testing::VoiceTest {
protected:
    // The server member is built before this body runs, so it is already listening and its port is
    // known when host() is read.
    SpeakTextTest() {
        hosts.speech_free = server.host();
        set_up_voice();
    }

    // The true picks the free service; the null audio and empty file path leave the text as the
    // only source of sound.
    void speak_free(const std::string& utf8_text, const Text& save_folder = {}) {
        speak_text(voice(), gbk(utf8_text), true, nullptr, {}, save_folder);
    }

    // A folder of the test's own beside the temporary folder, for copies of the audio.
    fs::path save_folder(const std::string& name) {
        const fs::path folder = temp() / name;
        // Made here because speak_text does not create a missing save folder.
        fs::create_directory(folder);
        return folder;
    }

    SpeechServer server;
};

TEST_F(SpeakTextTest, SameTextTwiceDownloadsOnceAndPlaysTheCachedFile) {
    speak_free(LOGIN);
    speak_free(LOGIN);

    // One request for two phrases: the second sound came from the file checked below.
    EXPECT_EQ(server.targets().size(), 1u);
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].sound, bytes(MP3_REPLY.body));
    EXPECT_EQ(played[1].sound, bytes(MP3_REPLY.body));
    EXPECT_EQ(read_bytes(temp() / (LOGIN_DIGEST + ".mp3")), bytes(MP3_REPLY.body));
}

TEST_F(SpeakTextTest, TextArrivesAsPercentEncodedUtf8) {
    speak_free(LOGIN);
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(server.targets()[0],
              "/text2audio?lan=zh&ie=UTF-8&text=%E7%99%BB%E9%99%86%E6%88%90%E5%8A%9F");
}

TEST_F(SpeakTextTest, CacheIsNamedByTheDigestOfTheUntrimmedGbkBytes) {
    // The second text differs from the first by one trailing space. Were it trimmed before
    // hashing, both would share LOGIN_DIGEST and the three phrases would make two requests instead
    // of three.
    const struct {
        std::string text;
        std::string file;
    } cases[] = {
        {LOGIN, LOGIN_DIGEST + ".mp3"},
        {LOGIN + " ", "d01cd760567669e76c6087254eaf87b2.mp3"},
        {"欢迎使用澜禾微信收款监控系统", "c8eb1bd5c8e5b793b20ca21310c65e71.mp3"},
    };
    for (const auto& c : cases) {
        speak_free(c.text);
        EXPECT_TRUE(fs::exists(temp() / c.file)) << c.text;
    }
    EXPECT_EQ(server.targets().size(), 3u);
}

TEST_F(SpeakTextTest, ReplyThatIsNoAudioIsNotCachedAndIsFetchedAgain) {
    // An empty body is refused despite its audio type, a JSON error despite its status 200, and a
    // gateway page on both counts.
    const SpeechServer::Reply failures[] = {
        {200, "audio/mpeg", ""},
        {200, "application/json", R"({"err_no":500,"err_msg":"tex param err"})"},
        {502, "text/html", "<html><body>Bad Gateway</body></html>"},
    };
    for (const auto& failure : failures) {
        server.set_reply(failure);
        // The server keeps targets for its whole life, so each round counts from here: two
        // phrases, two requests, as nothing was cached between them.
        const auto before = server.targets().size();
        speak_free(LOGIN);
        speak_free(LOGIN);
        EXPECT_EQ(server.targets().size(), before + 2) << failure.body;
        EXPECT_TRUE(voice_files().empty()) << failure.body;
    }
    EXPECT_TRUE(audio->played().empty());

    server.set_reply(MP3_REPLY);  // the service is back
    speak_free(LOGIN);
    EXPECT_TRUE(fs::exists(temp() / (LOGIN_DIGEST + ".mp3")));
    EXPECT_EQ(audio->played().size(), 1u);
}

TEST_F(SpeakTextTest, ReplyNamedAsAudioOrStartingLikeAnMp3IsCached) {
    // The first two pass by their content type alone, the last two by their first bytes under a
    // type that says nothing of audio. The space after \x64 ends the escape; without it the b of
    // bare would be taken as a hex digit.
    const SpeechServer::Reply replies[] = {
        {200, "audio/mpeg", "any bytes the service calls audio"},
        {200, "Audio/MP3", "letter case of the type does not matter"},
        {200, "application/octet-stream", "ID3\x04 tagged mp3"},
        {200, "application/octet-stream", "\xFF\xFB\x90\x64 bare mp3 frame"},
    };
    for (const auto& reply : replies) {
        server.set_reply(reply);
        // The body makes each text different; a repeated text would be answered from the first
        // round's cache file.
        const std::string text = "澜禾" + reply.body;
        speak_free(text);
        EXPECT_EQ(read_bytes(temp() / (testing::md5_of_gbk(text) + ".mp3")), bytes(reply.body))
            << reply.body;
    }
}

TEST_F(SpeakTextTest, TextOfOnlySpacesDownloadsAndPlaysNothing) {
    // The last two texts hold the full-width space, which is the two bytes A1 A1 in GBK, so
    // stripping 0x20 bytes alone would not empty them.
    for (const char* text : {"", " ", "   ", "　", " 　 "}) speak_free(text);
    EXPECT_TRUE(server.targets().empty());
    EXPECT_TRUE(audio->played().empty());
    EXPECT_TRUE(voice_files().empty());
}

TEST_F(SpeakTextTest, SaveFolderReceivesTheAudioUnderTheText) {
    const fs::path folder = save_folder("voice");
    const fs::path other = save_folder("other");
    speak_free(LOGIN, gbk(folder.string()));       // downloaded: the body is saved
    speak_free(LOGIN, gbk(other.string() + "/"));  // cached: the cache file is copied
    EXPECT_EQ(read_bytes(folder / (LOGIN + ".mp3")), bytes(MP3_REPLY.body));
    EXPECT_EQ(read_bytes(other / (LOGIN + ".mp3")), bytes(MP3_REPLY.body));
    // The copy carries only the text as its name; no digest-named file appears beside it.
    EXPECT_EQ(testing::file_names(other), std::vector<std::string>{LOGIN + ".mp3"});
    EXPECT_EQ(server.targets().size(), 1u);
}

TEST_F(SpeakTextTest, SaveFolderThatDoesNotExistReceivesNothing) {
    const fs::path missing = temp() / "missing";
    speak_free(LOGIN, gbk(missing.string()));
    // A missing save folder costs only the copy: the audio is still cached and played.
    EXPECT_EQ(voice_files(), std::vector<std::string>{LOGIN_DIGEST + ".mp3"});
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(audio->played().size(), 1u);
}

TEST_F(SpeakTextTest, GivenAudioIsCachedUnderItsDigestAndSaved) {
    const Bytes mp3 = bytes("ID3 given audio");
    const fs::path folder = save_folder("voice");
    // With no text to go by, the cache name is the digest of the audio itself and the saved copy
    // gets a fixed name.
    speak_text(voice(), {}, false, &mp3, {}, gbk(folder.string()));

    EXPECT_EQ(read_bytes(temp() / (testing::md5_of(mp3) + ".mp3")), mp3);
    EXPECT_EQ(read_bytes(folder / "音频数据.mp3"), mp3);
    ASSERT_EQ(audio->played().size(), 1u);
    EXPECT_EQ(audio->played()[0].sound, mp3);
    EXPECT_TRUE(server.targets().empty());
}

TEST_F(SpeakTextTest, GivenFileIsPlayedWhenItExists) {
    const fs::path file = temp() / "given.mp3";
    testing::write_bytes(file, bytes("ID3 a file"));
    speak_text(voice(), {}, false, nullptr, gbk(file.string()));
    speak_text(voice(), {}, false, nullptr, gbk((temp() / "missing.mp3").string()));
    // The temporary folder does exist, so a check for existence alone would let this path through.
    speak_text(voice(), {}, false, nullptr, gbk(temp().string()));  // a folder is no file

    ASSERT_EQ(audio->played().size(), 1u);
    EXPECT_EQ(audio->played()[0].sound, bytes("ID3 a file"));
}

TEST_F(SpeakTextTest, EveryPhrasePlaysUnderANewPlayer) {
    speak_free(LOGIN);
    speak_free(LOGIN);
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 2u);
    // GBK takes two bytes for each of these characters, hence 20.
    EXPECT_EQ(played[0].player.size(), 20u);  // ten Chinese characters
    EXPECT_NE(played[0].player, played[1].player);
}

TEST_F(SpeakTextTest, TranslatorRequestCarriesItsApplicationIdOnlyOverHttps) {
    const test::RefusingHost refusing;
    hosts.speech_free = refusing.host();
    // The handler records a target only for a request it could read as plain HTTP, so an empty
    // list shows that the id was not sent that way.
    hosts.speech_translator = server.host();  // plain HTTP only: the request finds no TLS
    speech.translator_appid = "0123456789ABCDEF0123456789ABCDEF01234567";
    set_up_voice();
    speak_text(voice(), gbk(LOGIN));
    EXPECT_TRUE(server.targets().empty()) << "the application id went out in the clear";
    EXPECT_TRUE(audio->played().empty());
}

TEST_F(SpeakTextTest, OfflineVoiceSpeaksWhenTheServiceIsDown) {
    const test::RefusingHost refusing;
    hosts.speech_free = refusing.host();
    speech.offline_voice = true;
    set_up_voice();
    speak_free(LOGIN);

    const auto played = audio->played();
    // The refused download leaves a single sound, a WAV from the local voice, and that sound is
    // not put into the cache.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
    EXPECT_TRUE(voice_files().empty());
}

TEST_F(SpeakTextTest, PlayMp3TellsWhetherPlayingStarted) {
    const fs::path file = temp() / "a.mp3";
    testing::write_bytes(file, bytes("ID3 a file"));
    // Both calls use the same player name, so the file alone decides the result.
    EXPECT_TRUE(play_mp3(voice(), gbk(file.string()), gbk("别名")));
    EXPECT_FALSE(play_mp3(voice(), gbk((temp() / "none.mp3").string()), gbk("别名")));
}

}  // namespace
}  // namespace lanhe
