// The synthesis service's access token is kept between announcements: fetched once, again
// when its life runs out or the service refuses it, and never written to disk.
#include <gtest/gtest.h>

#include <chrono>

#include "voice/announce.h"
#include "voice/speech_service_fixture.h"
#include "voice/speech_token.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::bytes;

class SpeechTokenTest : public testing::SpeechServiceTest {};

TEST_F(SpeechTokenTest, ManyAnnouncementsAskForTheTokenOnce) {
    Voice& speaker = clocked_voice();
    // The text is the same each time, yet five synthesis requests follow: the token is kept, the
    // synthesised speech is not reused.
    for (int k = 0; k < 5; ++k) announce(speaker, gbk("微信收款到账一元"));
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_EQ(synthesis_tokens(), std::vector<std::string>(5, "tok-1"));
    EXPECT_EQ(audio->played().size(), 5u);
}

// The token is kept for its life less a margin (an hour, or a tenth of a short life).
TEST_F(SpeechTokenTest, TheTokenIsFetchedAgainOnceItsLifeIsNearlyOver) {
    // A life of 2592000 s is kept for 2588400 s, less the full hour; one of 3600 s for 3240 s, as
    // a tenth of it, 360 s, is less than an hour.
    const struct {
        long long expires_in;
        std::chrono::milliseconds kept;
    } cases[] = {
        {2592000, 2592000s - 3600s},
        {3600, 3600s - 360s},
    };
    for (const auto& c : cases) {
        expires_in = c.expires_in;
        // Each case needs a voice without a token: the last one fetched in the first case would
        // still have nearly its whole life left and spoil the second count.
        Voice& speaker = clocked_voice();
        const std::size_t before = token_requests();
        announce(speaker, gbk("一元"));
        clock.advance(c.kept - 1ms);
        announce(speaker, gbk("两元"));
        EXPECT_EQ(token_requests(), before + 1) << c.expires_in;
        // Brings the clock exactly to the limit, where the token already counts as over; one
        // millisecond earlier it was still used.
        clock.advance(1ms);
        announce(speaker, gbk("三元"));
        EXPECT_EQ(token_requests(), before + 2) << c.expires_in;
    }
}

TEST_F(SpeechTokenTest, ATokenWithoutALifeServesOneAnnouncement) {
    // The clock stands still here, so the second fetch is due to the missing life and not to time
    // passing.
    expires_in = 0;
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("一元"));
    announce(speaker, gbk("两元"));
    EXPECT_EQ(token_requests(), 2u);
    EXPECT_EQ(synthesis_tokens(), (std::vector<std::string>{"tok-1", "tok-2"}));
}

TEST_F(SpeechTokenTest, ARefusedTokenIsReplacedAndTheAnnouncementStillHeard) {
    refused_tokens = {"tok-1"};
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("微信收款到账一元"));
    EXPECT_EQ(synthesis_tokens(), (std::vector<std::string>{"tok-1", "tok-2"}));
    const auto played = audio->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, bytes(testing::SPEECH_MP3));

    // The replacement is kept like any other token, so this announcement neither fetches nor tries
    // tok-1 again.
    announce(speaker, gbk("微信收款到账两元"));
    EXPECT_EQ(token_requests(), 2u);
    EXPECT_EQ(synthesis_tokens().back(), "tok-2");
}

TEST_F(SpeechTokenTest, ATokenRefusedAgainIsNotTriedAThirdTime) {
    // tok-3 is refused as well, so that a third try would show up as one more entry in the list
    // below. With no offline voice switched on here, the announcement ends in silence.
    refused_tokens = {"tok-1", "tok-2", "tok-3"};
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("一元"));
    EXPECT_EQ(synthesis_tokens(), (std::vector<std::string>{"tok-1", "tok-2"}));
    EXPECT_TRUE(audio->played().empty());
    EXPECT_TRUE(voice_files().empty());
}

TEST_F(SpeechTokenTest, TheTokenFetchedAheadServesTheFirstAnnouncement) {
    Voice& speaker = clocked_voice();
    fetch_speech_token_ahead(speaker);
    ASSERT_EQ(token_requests(), 1u);
    // A second call while the token is still good asks for nothing.
    fetch_speech_token_ahead(speaker);
    announce(speaker, gbk("一元"));
    EXPECT_EQ(token_requests(), 1u);
    // The prefix "/" matches every request, so back() is the latest one; 16 is the length of the
    // expected start.
    EXPECT_EQ(targets_starting("/").back().substr(0, 16), "/text2audio?tex=");
}

TEST_F(SpeechTokenTest, TheTokenIsNeverWrittenToDisk) {
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("一元"));
    announce(speaker, gbk("两元"));
    // Without any file the loop would check nothing and pass. Looking for tok-1 is enough, since
    // one token serves both announcements.
    ASSERT_FALSE(temp_files().empty());
    for (const auto& name : temp_files()) {
        const Bytes content = testing::read_bytes(temp() / name);
        EXPECT_EQ(std::string(content.begin(), content.end()).find("tok-1"), std::string::npos)
            << name;
    }
}

TEST(TokenRefusal, OnlyTheServicesTokenErrorCounts) {
    // The near misses matter most: 5020 merely begins with 502, and one message holds both err_no
    // and 502 inside its text without the field itself.
    const struct {
        std::string reply;
        bool refusal;
    } cases[] = {
        {testing::TOKEN_REFUSED, true},
        {R"({"err_no" : 502, "err_msg":"access token expired"})", true},
        {R"({"err_no":501,"err_msg":"tex param error"})", false},
        {R"({"err_no":5020})", false},
        {R"({"err_msg":"err_no 502"})", false},
        {"ID3 audio", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_token_refusal(bytes(c.reply)), c.refusal) << c.reply;
}

}  // namespace
}  // namespace lanhe
