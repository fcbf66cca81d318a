// What speaks a receipt when clips are cached: with `voice = segments` the joined clips at
// once, without a synthesis request; with `voice = sentence` the service's sentence, and the
// clips at the deadline when it does not come; the local voice when a clip is missing.
#include <gtest/gtest.h>

#include <thread>

#include "voice/announce.h"
#include "voice/clip_cache.h"
#include "voice/clip_words.h"
#include "voice/local_voice.h"
#include "voice/speech_service_fixture.h"
#include "voice/speech_token.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::bytes;

const std::string RECEIPT = "微信收款到账一十二点五元，欢迎再次光临！";

class ClipVoiceTest : public testing::SpeechServiceTest {
protected:
    // The voice on the fake clock with every clip cached (spoken by the local voice) but
    // those named in `leave_out`.
    Voice& voice_with_clips(std::initializer_list<const char*> leave_out = {}) {
        Voice& speaker = clocked_voice();
        speaker.clip_folder = clip_folder(gbk(temp().string() + "/segments/"), RECEIPT_CLIP_VOICE);
        std::filesystem::remove_all(gbk_to_utf8(speaker.clip_folder));
        ClipCache cache(speaker.clip_folder);
        for (const Text& text : clip_texts()) {
            const bool left_out = std::any_of(leave_out.begin(), leave_out.end(),
                                              [&](const char* left) { return gbk(left) == text; });
            if (!left_out) {
                EXPECT_TRUE(cache.keep(text, local_voice_wav(text)));
            }
        }
        return speaker;
    }

    std::size_t synthesis_requests() { return targets_starting("/text2audio?").size(); }
};

TEST_F(ClipVoiceTest, WithSegmentsAReceiptIsJoinedFromTheClipsWithoutAskingTheService) {
    speech.voice = AnnouncementVoice::segments;
    Voice& speaker = voice_with_clips();
    EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::clips);  // the fake clock never moves
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
    EXPECT_EQ(played[0].player, gbk("媒体播放1"));
    EXPECT_EQ(synthesis_requests(), 0u);
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(ClipVoiceTest, WithSegmentsOtherTextsAndReceiptsMissingAClipAskForTheSentence) {
    speech.voice = AnnouncementVoice::segments;
    Voice& speaker = voice_with_clips({"二"});
    EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::online);
    EXPECT_EQ(announce(speaker, gbk("系统重启成功，请扫描登录微信")), Spoken::online);
    EXPECT_EQ(synthesis_requests(), 2u);
    for (const auto& played : audio->played()) EXPECT_EQ(played.sound, bytes(testing::SPEECH_MP3));
}

TEST_F(ClipVoiceTest, WithSentenceTheServicesSentenceSpeaksWhenItComesInTime) {
    Voice& speaker = voice_with_clips();
    EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::online);
    EXPECT_EQ(audio->played().at(0).sound, bytes(testing::SPEECH_MP3));
}

// The service holds its answer and the local voice is off: the clips speak at the deadline.
TEST_F(ClipVoiceTest, WithSentenceTheClipsSpeakAtTheDeadlineWhenTheServiceIsSlow) {
    Voice& speaker = voice_with_clips();
    fetch_speech_token_ahead(speaker);
    hold_synthesis();
    std::thread announcing([&] { EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::clips); });
    ASSERT_TRUE(clock.wait_for_pauses(1));
    ASSERT_TRUE(wait_for_synthesis());
    EXPECT_TRUE(audio->played().empty());
    clock.advance(2500ms);
    announcing.join();
    release_synthesis();
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
}

TEST_F(ClipVoiceTest, AMissingClipLeavesTheLateReceiptToTheLocalVoice) {
    speech.offline_voice = true;
    for (const char* missing : {"一十", "元，欢迎再次光临！"}) {
        Voice& speaker = voice_with_clips({missing});
        speaker.hosts.speech_synthesis = "127.0.0.1:1";  // no service at all
        EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::local) << missing;
    }
    speech.offline_voice = false;
    Voice& speaker = voice_with_clips({"点"});
    speaker.hosts.speech_synthesis = "127.0.0.1:1";
    int told = 0;
    speaker.clips_missing = [&told] { ++told; };
    EXPECT_EQ(announce(speaker, gbk(RECEIPT)), Spoken::none);
    EXPECT_EQ(told, 1);  // so that the clip is fetched again
    announce(speaker, gbk("系统重启成功，请扫描登录微信"));
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace lanhe
