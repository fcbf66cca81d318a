// The monitor loop on a source of the test's own and the fake clock: what the loop does with
// each answer a source can give, without a service.
#include <gtest/gtest.h>

#include <thread>

#include "monitor/disconnected_caption.h"
#include "monitor/monitor_loop.h"
#include "monitor/sync_outage.h"
#include "support/fake_clock.h"
#include "support/fake_receipt_source.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::FakeReceiptSource;
using Answer = FakeReceiptSource::Answer;

class MonitorOnFakeSource : public ::testing::Test {
protected:
    void TearDown() override {
        stop.request_stop();
        source.end();
        clock.notify_stop();
        if (loop.joinable()) loop.join();
    }

    void start_loop() {
        loop = std::thread([this] { monitor_loop(context); });
    }
    // The announcements handed over so far, the news and the receipts in their order.
    std::vector<Text> heard() {
        std::lock_guard hold(heard_lock);
        return heard_;
    }

    testing::FakeClock clock;
    StopSignal stop;
    FakeReceiptSource source;
    testing::FakeWindow window;
    VoiceBox voice_box{true};
    testing::TempLedger ledger{clock};
    std::atomic<int> quitting{0};
    std::atomic<int> restarts{0};
    std::mutex heard_lock;
    std::vector<Text> heard_;
    MonitorContext context{
        .source = source,
        .window = window,
        .voice_box = voice_box,
        .ledger = *ledger,
        .is_quitting = quitting,
        .restart_program = [this] { ++restarts; },
        .announce =
            [this](const Text& text, int) {
                std::lock_guard hold(heard_lock);
                heard_.push_back(text);
            },
        .announce_receipts =
            [this](std::vector<ReceiptAnnouncement> receipts) {
                std::lock_guard hold(heard_lock);
                for (const ReceiptAnnouncement& receipt : receipts) heard_.push_back(receipt.text);
            },
        .clock = clock,
        .stop = stop,
        .backoff = {.first_pause = 100ms, .longest_pause = 100ms, .shortest_cycle = 0ms},
        .lost_after = 250ms,
        .caption = "welcome"};
    std::thread loop;
};

// Both layouts are listed and announced once each; a notice sent again in a later reply, and
// one that is no payment, change nothing; an unticked voice box lists without a word.
TEST_F(MonitorOnFakeSource, ListsEachReceiptOnceInTheOrderTheyCame) {
    start_loop();
    source.news({testing::first_layout_notice("12.50", "1521854700", "谢谢"),
                 testing::second_layout_notice("3.00", "4200000001", "小明")});
    source.answer(Answer::nothing);
    source.news({testing::first_layout_notice("12.50", "1521854700", "谢谢"),
                 gbk("&lt;appmsg&gt;分享&lt;/appmsg&gt;")});
    ASSERT_TRUE(source.wait_for_waits(4));
    voice_box.set(false);
    source.news({testing::second_layout_notice("8.80", "4200000002", "老王")});
    ASSERT_TRUE(source.wait_for_waits(5));

    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[0][1], "12.50");
    EXPECT_EQ(shown.rows[1][4], "4200000001");
    EXPECT_EQ(shown.rows[2][0], "3");
    EXPECT_EQ(heard(), (std::vector{receipt_announcement("12.50"), receipt_announcement("3.00")}));
    EXPECT_EQ(ledger->today_receipts().value().size(), 3u);
    EXPECT_EQ(source.fetches(), 3u);  // a wait with nothing new fetches nothing
    EXPECT_EQ(restarts, 0);
}

// The lost session shows the disconnection and asks for the restart once; the loop ends.
TEST_F(MonitorOnFakeSource, ALostSessionAsksForTheRestartAndEnds) {
    start_loop();
    source.answer(Answer::lost);
    loop.join();
    EXPECT_EQ(restarts, 1);
    ASSERT_FALSE(window.shown().captions.empty());
    EXPECT_EQ(window.shown().captions.back().rfind(DISCONNECTED_PREFIX, 0), 0u);
    EXPECT_EQ(source.stopped(), SourceEnd::lost);
}

// Waits without an answer are paced by the back-off; past lost_after the outage is shown and
// said once, and the first answer after it ends it, said once too.
TEST_F(MonitorOnFakeSource, AnOutageIsToldOnceAndItsEndToo) {
    start_loop();
    for (int i = 0; i < 4; ++i) source.answer(Answer::unanswered);
    for (std::size_t pause = 1; pause <= 4; ++pause) {
        ASSERT_TRUE(clock.wait_for_pauses(pause));
        EXPECT_EQ(clock.pauses().back(), 100ms);
        clock.advance(100ms);
    }
    source.answer(Answer::nothing);
    ASSERT_TRUE(source.wait_for_waits(6));
    EXPECT_EQ(heard(), (std::vector{OUTAGE_ALERT, OUTAGE_OVER}));
    const auto captions = window.shown().captions;
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], OUTAGE_CAPTION);
    EXPECT_EQ(captions.back(), "welcome");
}

// A reply the source could not take is an outage like no answer, though the wait was answered.
TEST_F(MonitorOnFakeSource, RepliesThatCannotBeTakenCountAsUnanswered) {
    start_loop();
    for (int i = 0; i < 4; ++i) source.answer(Answer::news, {}, false);
    for (std::size_t pause = 1; pause <= 4; ++pause) {
        ASSERT_TRUE(clock.wait_for_pauses(pause));
        clock.advance(100ms);
    }
    ASSERT_TRUE(source.wait_for_waits(5));
    EXPECT_EQ(heard(), std::vector{OUTAGE_ALERT});
}

// The user quits while the loop waits for news: the logout ends the wait, and the loop ends
// without a restart.
TEST_F(MonitorOnFakeSource, QuittingDuringAWaitEndsTheLoopWithoutARestart) {
    start_loop();
    ASSERT_TRUE(source.wait_for_waits(1));
    quitting = 1;
    stop.request_stop();
    source.end();
    clock.notify_stop();
    loop.join();
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(window.shown().rows.empty());
}

}  // namespace
}  // namespace lanhe
