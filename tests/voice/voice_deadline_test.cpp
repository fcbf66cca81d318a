// An announcement waits for the online audio no longer than the voice's setting: then the
// local voice speaks it, and audio that comes later is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_hosts.h"
#include "voice/announce.h"
#include "voice/speech_service_fixture.h"
#include "voice/speech_token.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::bytes;

class VoiceDeadlineTest : public testing::SpeechServiceTest {
protected:
    VoiceDeadlineTest() { speech.offline_voice = true; }

    // Announces on a thread of its own, as the monitor does; joined by the caller.
    std::thread announce_aside(Voice& speaker, const std::string& text) {
        return std::thread([&speaker, text] { announce(speaker, gbk(text)); });
    }
};

TEST_F(VoiceDeadlineTest, ASpeechHostThatNeverAnswersLeavesItToTheLocalVoiceAtTheDeadline) {
    const test::SilentHost silent;
    hosts.speech_token = silent.host();
    hosts.speech_synthesis = silent.host();
    speech.online_wait_ms = 700;
    Voice& speaker = clocked_voice();
    std::thread announcing = announce_aside(speaker, "微信收款到账一元");
    ASSERT_TRUE(clock.wait_for_pauses(1));
    EXPECT_EQ(clock.pauses(), std::vector<std::chrono::milliseconds>{700ms});
    EXPECT_TRUE(audio->played().empty());
    clock.advance(700ms);
    announcing.join();
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
    EXPECT_EQ(played[0].player, gbk("媒体播放1"));
}

TEST_F(VoiceDeadlineTest, AudioThatComesAfterTheDeadlineIsNotPlayed) {
    Voice& speaker = clocked_voice();
    fetch_speech_token_ahead(speaker);
    hold_synthesis();
    std::thread announcing = announce_aside(speaker, "微信收款到账一元");
    ASSERT_TRUE(clock.wait_for_pauses(1));
    ASSERT_TRUE(wait_for_synthesis());
    clock.advance(2500ms);
    announcing.join();
    release_synthesis();

    // The next announcement is heard from the service, and nothing of the first comes after.
    announce(speaker, gbk("微信收款到账两元"));
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_TRUE(testing::is_wav(played[0].sound));
    EXPECT_EQ(played[1].sound, bytes(testing::SPEECH_MP3));
    EXPECT_EQ(voice_files().size(), 1u);
}

TEST_F(VoiceDeadlineTest, AudioInTimeIsPlayedWithoutWaitingOutTheDeadline) {
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("微信收款到账一元"));  // the fake clock never moves
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, bytes(testing::SPEECH_MP3));
    EXPECT_EQ(clock.pauses(), std::vector<std::chrono::milliseconds>{2500ms});
}

TEST_F(VoiceDeadlineTest, WithoutTheOfflineVoiceALateAnnouncementIsSilent) {
    speech.offline_voice = false;
    const test::SilentHost silent;
    hosts.speech_synthesis = silent.host();
    Voice& speaker = clocked_voice();
    fetch_speech_token_ahead(speaker);
    std::thread announcing = announce_aside(speaker, "微信收款到账一元");
    ASSERT_TRUE(clock.wait_for_pauses(1));
    clock.advance(2500ms);
    announcing.join();
    EXPECT_TRUE(audio->played().empty());
    EXPECT_TRUE(voice_files().empty());
}

}  // namespace
}  // namespace lanhe
