// The announcement queue through SDL2_mixer's output on its disk device, which writes what it
// plays into a file.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/disk_audio.h"
#include "text/encoding.h"
#include "voice/announcement_queue.h"

namespace lanhe {
namespace {

std::vector<ReceiptAnnouncement> receipts(const std::vector<std::pair<const char*, long>>& list) {
    std::vector<ReceiptAnnouncement> made;
    for (const auto& [text, fen] : list)
        made.push_back({gbk(text), fen < 0 ? std::nullopt : std::optional<std::int64_t>(fen)});
    return made;
}

// Four receipts of one reply through the real output, whose device writes what it plays into
// a file: each plays to its end, though a new sound under the announcements' player halts the
// one before.
TEST(AnnouncementQueue, FourReceiptsOfOneReplyAreHeardInFull) {
    testing::DiskAudio disk;
    auto output = make_sdl_audio_output();
    SystemClock clock;
    const Text player = gbk("媒体播放1");
    {
        AnnouncementQueue queue(
            [&](const Text&, bool) { output->play(testing::tone_wav(0.3, 0.4), player); },
            [&] { return output->playing(); }, clock);
        queue.receipts(receipts({{"一", 100}, {"二", 200}, {"三", 300}, {"四", 400}}));
        StopSignal never;
        ASSERT_TRUE(queue.wait_heard(never));
    }
    output.reset();
    const auto stats = disk.stats();
    EXPECT_GE(stats.loud_ms, 4 * 300 - 60) << "an announcement was cut off";
    EXPECT_LE(stats.loud_ms, 4 * 300 + 60);
}

}  // namespace
}  // namespace lanhe
