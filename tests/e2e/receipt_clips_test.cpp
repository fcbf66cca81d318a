// The program signed in at the sandbox fetches the receipts' clips, and speaks receipts from
// them: at once with voice = segments, at the deadline when the service holds its answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "program/program.h"
#include "e2e/program_under_test.h"
#include "support/file_text.h"
#include "text/encoding.h"
#include "voice/clip_cache.h"
#include "voice/clip_words.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;

class ReceiptClipsTest : public ::testing::Test {
protected:
    // Signs in with the clips kept in a folder of the test's own and `voice`.
    void sign_in(AnnouncementVoice voice, int online_wait_ms = 2500) {
        ASSERT_TRUE(sandbox.ready());
        program = std::make_unique<InProcessProgram>(sandbox);
        Voice& speaker = program->state().voice();
        std::filesystem::remove_all(program->folder() / "segments");
        speaker.clip_folder = clip_folder(gbk((program->folder() / "segments/").string()), {});
        speaker.speech.voice = voice;
        speaker.speech.offline_voice = false;
        speaker.speech.online_wait_ms = online_wait_ms;
        std::filesystem::remove(log_file());
        ASSERT_TRUE(program->state().log().open(log_file().string()));
        ASSERT_TRUE(program->sign_in());
        ASSERT_TRUE(
            pump_until([&] { return ClipCache(speaker.clip_folder).missing().empty(); }, 30s));
    }

    void TearDown() override { EXPECT_EQ(sandbox.control().violation_count(), 0); }

    std::size_t clip_requests() {
        std::size_t count = 0;
        for (const LoggedRequest& request : sandbox.control().requests())
            count += is_clip_request(request);
        return count;
    }

    std::filesystem::path log_file() const { return program->folder() / "clips-test.log"; }

    // Whether the log says the clips spoke the receipt of `words`.
    bool spoken_from_clips(const std::string& words) {
        const std::string log = read_file(log_file());
        return log.find("online voice from the cached clips") != std::string::npos &&
               log.find("微信收款到账" + words + "元，欢迎再次光临！") != std::string::npos;
    }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
    std::unique_ptr<InProcessProgram> program;
};

TEST_F(ReceiptClipsTest, AfterSignInEveryClipIsFetchedOnceAndSegmentsSpeakWithoutASentence) {
    sign_in(AnnouncementVoice::segments);
    EXPECT_EQ(clip_requests(), clip_texts().size());
    const long since = last_seq(sandbox.control());
    ASSERT_TRUE(
        deliver(sandbox.control(), {{{"kind", "receipt"}, {"layout", 1}, {"amount", "12.50"}}}));
    EXPECT_EQ(program->row_count(), 1);
    // The voice speaks on a worker of its own, after the receipt is listed.
    EXPECT_TRUE(pump_until([&] { return spoken_from_clips("一十二点五"); }, 10s));
    EXPECT_TRUE(announcements(sandbox.control(), since).empty());
    EXPECT_EQ(clip_requests(), clip_texts().size());
}

TEST_F(ReceiptClipsTest, TheServiceHoldingItsAnswerLeavesTheReceiptToTheClipsAtTheDeadline) {
    sign_in(AnnouncementVoice::sentence, 300);
    ASSERT_TRUE(sandbox.control().hold_synthesis(10'000));
    const long since = last_seq(sandbox.control());
    ASSERT_TRUE(
        deliver(sandbox.control(), {{{"kind", "receipt"}, {"layout", 1}, {"amount", "8.80"}}}));
    EXPECT_TRUE(pump_until([&] { return spoken_from_clips("八点八"); }, 10s));
    sandbox.control().hold_synthesis(0);
    EXPECT_EQ(
        receipts_spoken(sandbox.control(), since),
        std::vector<std::string>{"微信收款到账八点八元，欢迎再次光临！"});  // asked, not waited for
}

}  // namespace
}  // namespace lanhe::testing
