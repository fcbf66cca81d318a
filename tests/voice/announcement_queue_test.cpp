// The announcement queue: every announcement in its order and to its end, the receipts after
// the first ones waiting told as one, news and reminders in their turn.
#include "voice/announcement_queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// What the queue spoke, in order, and whether as a fixed phrase.
class Spoken {
public:
    AnnouncementQueue::Speak speaker() {
        return [this](const Text& text, bool fixed_phrase) {
            std::lock_guard hold(mutex_);
            said_.push_back(gbk_to_utf8(text) + (fixed_phrase ? " (phrase)" : ""));
        };
    }
    std::vector<std::string> said() {
        std::lock_guard hold(mutex_);
        return said_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> said_;
};

std::vector<ReceiptAnnouncement> receipts(const std::vector<std::pair<const char*, long>>& list) {
    std::vector<ReceiptAnnouncement> made;
    for (const auto& [text, fen] : list)
        made.push_back({gbk(text), fen < 0 ? std::nullopt : std::optional<std::int64_t>(fen)});
    return made;
}

TEST(AnnouncementQueue, TheReceiptsAfterTheFirstThreeWaitingAreToldAsOne) {
    Spoken spoken;
    testing::FakeClock clock;
    StopSignal never;
    {
        AnnouncementQueue queue(
            spoken.speaker(), [] { return false; }, clock);
        queue.receipts(receipts({{"一", 100},
                                 {"二", 200},
                                 {"三", 300},
                                 {"四", 400},
                                 {"五", 1234},
                                 {"读不出", -1},
                                 {"六", 56}}));
        queue.news(gbk("网络断了"));
        queue.receipts(receipts({{"七", 700}}));
        queue.phrase(gbk("请登录"));
        ASSERT_TRUE(queue.wait_heard(never));
    }
    // A receipt whose amount cannot be summed is told on its own, and a rest begins anew after
    // it; so does one after the news.
    EXPECT_EQ(spoken.said(),
              (std::vector<std::string>{"一", "二", "三", "另有2笔收款到账，共计一十六点三四元",
                                        "读不出", "六", "网络断了", "七", "请登录 (phrase)"}));
}

TEST(AnnouncementQueue, RestOfReceiptsText) {
    EXPECT_EQ(gbk_to_utf8(rest_of_receipts_text(497, 4978800)),
              "另有497笔收款到账，共计四万九千七百八十八元");
    EXPECT_EQ(gbk_to_utf8(rest_of_receipts_text(2, 5)), "另有2笔收款到账，共计零点零五元");
}

TEST(AnnouncementQueue, HandingOverReturnsAtOnceWhileAnAnnouncementIsSpoken) {
    std::mutex speaking;
    std::unique_lock held(speaking);  // the first announcement is spoken until released
    Spoken spoken;
    testing::FakeClock clock;
    StopSignal stop;
    AnnouncementQueue queue(
        [&](const Text& text, bool fixed_phrase) {
            const std::lock_guard wait(speaking);
            spoken.speaker()(text, fixed_phrase);
        },
        [] { return false; }, clock);
    queue.receipts(receipts({{"一", 100}}));
    queue.receipts(receipts({{"二", 200}}));
    stop.request_stop();
    EXPECT_FALSE(queue.wait_heard(stop));
    EXPECT_TRUE(spoken.said().empty());
    held.unlock();
    StopSignal never;
    ASSERT_TRUE(queue.wait_heard(never));
    EXPECT_EQ(spoken.said(), (std::vector<std::string>{"一", "二"}));
}

}  // namespace
}  // namespace lanhe
