// The voice against the sandbox's speech services, and what it leaves on SDL's disk device.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/disk_audio.h"
#include "support/fake_hosts.h"
#include "voice/announce.h"
#include "voice/sandbox_voice_fixture.h"
#include "voice/speech_cache.h"
#include "voice/speech_server.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DiskAudio;
using testing::DiskAudioStats;

// Written as UTF-8 in the source and handed to the voice through gbk(). Its first two characters,
// 微信, are the %E5%BE%AE%E4%BF%A1 that a test below expects at the start of the query.
const std::string RECEIPT = "微信收款到账一十二点五元，欢迎再次光临！";
const std::string LOGIN = "登陆成功";

// Tests that change `speech` or `hosts` build the voice again before they speak, either with
// set_up_voice() or through heard(), which does so itself.
class SandboxSpeechTest : public testing::SandboxVoiceTest {
protected:
    SandboxSpeechTest() {
        hosts.speech_free = sandbox->host("speech_free");
        hosts.speech_translator = sandbox->host("speech_translator");
        speech.translator_appid = sandbox->translator_appid();
        set_up_voice();
    }

    std::vector<testing::LoggedRequest> requests(const std::string& path_end) {
        return sandbox->control().requests_to(path_end);
    }

    // Runs `speak` with the voice playing into a disk file of its own and measures the file.
    DiskAudioStats heard(const std::function<void()>& speak) {
        // The disk file comes before the output, so that the output made next plays into it.
        DiskAudio disk;
        auto output = make_sdl_audio_output();
        set_up_voice(output);
        speak();
        // Speaking returns while the sound is still playing, so measuring at once would miss its
        // end.
        EXPECT_TRUE(testing::wait_until_quiet(*output));
        // The fixture's voice goes back to the recording output and lets go of this one. With the
        // reset below, nothing here holds the SDL output when the file is measured.
        set_up_voice();
        output.reset();
        return disk.stats();
    }
};

TEST_F(SandboxSpeechTest, AnnouncementUsesTheIssuedTokenAndPlaysTheServiceMp3) {
    announce(voice(), gbk(RECEIPT));

    EXPECT_FALSE(voice().speech_token.empty());
    const auto synthesis = requests("/text2audio");
    ASSERT_EQ(synthesis.size(), 1u);
    EXPECT_TRUE(synthesis[0].query.starts_with("tex=%E5%BE%AE%E4%BF%A1")) << synthesis[0].query;
    // Finding the token between its two neighbours shows it was sent whole, not merely that the
    // parameter is there.
    EXPECT_NE(synthesis[0].query.find("&tok=" + voice().speech_token + "&cuid="),
              std::string::npos);

    const auto kept = kept_mp3s();
    ASSERT_EQ(kept.size(), 1u);
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    // The file kept in the folder and the sound handed to the output must be the same bytes.
    EXPECT_EQ(played[0].sound, testing::read_bytes(temp() / kept[0]));
    EXPECT_GT(played[0].sound.size(), 1000u);
}

TEST_F(SandboxSpeechTest, RefusedCredentialsGiveAnEmptyTokenNoSoundAndNoFile) {
    speech.client_secret = "not-the-secret";
    set_up_voice();
    announce(voice(), gbk(RECEIPT));

    EXPECT_EQ(voice().speech_token, "");
    const auto synthesis = requests("/text2audio");
    // A refused token does not stop the synthesis request: it still goes out, with `tok` empty.
    ASSERT_EQ(synthesis.size(), 1u);
    EXPECT_NE(synthesis[0].query.find("&tok=&cuid="), std::string::npos);
    EXPECT_TRUE(voice_files().empty());
    EXPECT_TRUE(audio->played().empty());
}

TEST_F(SandboxSpeechTest, RefusedCredentialsWithTheOfflineVoiceStillSpeak) {
    speech.client_secret = "not-the-secret";
    speech.offline_voice = true;
    set_up_voice();
    announce(voice(), gbk(RECEIPT));

    ASSERT_EQ(audio->played().size(), 1u);
    // The offline voice gives a WAV, while voice_files() below counts only the mp3 names, so
    // nothing fetched from a service was kept.
    EXPECT_TRUE(testing::is_wav(audio->played()[0].sound));
    EXPECT_TRUE(voice_files().empty());
}

TEST_F(SandboxSpeechTest, PhraseComesFromTheTranslatorOverHttpsOnce) {
    speak_text(voice(), gbk(LOGIN));
    speak_text(voice(), gbk(LOGIN));

    const auto speak = requests("/Speak");
    // The second call is answered from the cache file that the first one left.
    ASSERT_EQ(speak.size(), 1u);
    EXPECT_EQ(speak[0].query, "language=zh-CN&appid=" + sandbox->translator_appid() +
                                  "&text=%E7%99%BB%E9%99%86%E6%88%90%E5%8A%9F"
                                  "&format=audio/mp3&options=MaxQuality");
    // The cache name is the MD5 of the GBK bytes, although the request carries the text as UTF-8.
    EXPECT_EQ(voice_files(), std::vector<std::string>{testing::md5_of_gbk(LOGIN) + ".mp3"});
    EXPECT_EQ(audio->played().size(), 2u);
}

TEST_F(SandboxSpeechTest, PhraseRefusedByTheTranslatorIsNotCached) {
    speech.translator_appid = "0000000000000000000000000000000000000000";
    set_up_voice();
    speak_text(voice(), gbk(LOGIN));
    speak_text(voice(), gbk(LOGIN));

    // A refusal leaves nothing in the cache, so the second call has to ask again.
    EXPECT_EQ(requests("/Speak").size(), 2u);
    EXPECT_TRUE(voice_files().empty());
    EXPECT_TRUE(audio->played().empty());
}

TEST_F(SandboxSpeechTest, PhraseComesFromTheFreeHost) {
    speak_text(voice(), gbk(LOGIN), true);
    // No announcement is made here, so the single request to this path is the phrase's own.
    EXPECT_EQ(requests("/text2audio").size(), 1u);
    ASSERT_EQ(audio->played().size(), 1u);
    EXPECT_GT(audio->played()[0].sound.size(), 1000u);
}

TEST_F(SandboxSpeechTest, PlayedPhraseLeavesSoundOnTheDevice) {
    const auto stats = heard([&] { speak_text(voice(), gbk(LOGIN)); });
    EXPECT_GT(stats.loud_ms, 300);
}

TEST_F(SandboxSpeechTest, SecondOfTwoQuickAnnouncementsPlaysWholeAndAlone) {
    const Text second = gbk(LOGIN);
    const auto alone = heard([&] { announce(voice(), second); });
    std::chrono::milliseconds between{0};
    const auto both = heard([&] {
        announce(voice(), gbk(RECEIPT));
        const auto receipt_started = std::chrono::steady_clock::now();
        EXPECT_TRUE(voice().audio->playing());
        announce(voice(), second);
        // Rounded up, so that the limits below are never too tight: 2.3 ms counts as 3.
        between = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               receipt_started);
    });

    // The second played in full; of the receipt (several seconds) no more than played before
    // the second began, which the device cannot have played faster than in real time.
    EXPECT_GE(both.loud_ms, alone.loud_ms - 30);
    // If the second alone is loud for 800 ms and began 200 ms after the receipt, the limit is 800
    // + 200 + 150 = 1150 ms.
    EXPECT_LE(both.loud_ms, alone.loud_ms + between.count() + 150);
    EXPECT_LE(both.span_ms, alone.span_ms + between.count() + 150);
    // One file from the run alone and two from the pair: announcing the same text again makes a
    // new file, unlike a phrase.
    EXPECT_EQ(kept_mp3s().size(), 3u);
}

TEST_F(SandboxSpeechTest, TwoQuickPhrasesOverlap) {
    const auto alone = heard([&] { speak_text(voice(), gbk(LOGIN)); });  // fills the cache too
    const auto two = heard([&] {
        speak_text(voice(), gbk(LOGIN));
        speak_text(voice(), gbk(LOGIN));
    });

    // Played one after the other they would take twice as long.
    EXPECT_LT(two.span_ms, alone.span_ms + 150);
    // Overlapping sounds add up, so the mix rises above the peak of a single one.
    EXPECT_GT(two.peak, alone.peak);
}

TEST_F(SandboxSpeechTest, ReceiptIsHeardWhenTheServiceIsDown) {
    const test::RefusingHost refusing;
    hosts.speech_token = refusing.host();
    hosts.speech_synthesis = refusing.host();
    speech.offline_voice = true;
    // heard() builds the voice after the hosts were changed above, so no set_up_voice() is needed
    // here.
    const auto stats = heard([&] { announce(voice(), gbk("微信收款到账一十二点五元")); });
    EXPECT_GT(stats.loud_ms, 1000);
    EXPECT_TRUE(voice_files().empty());
}

}  // namespace
}  // namespace lanhe
