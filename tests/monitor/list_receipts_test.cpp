#include "monitor/monitor_loop.h"

#include <gtest/gtest.h>

#include "session/wx_session.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

using testing::FakeWindow;

SyncMessage message(const Text& type, const Text& content) {
    SyncMessage m;
    m.msg_type = type;
    m.content = content;
    return m;
}

class ListReceiptsTest : public ::testing::Test {
protected:
    SystemClock clock;
    StopSignal stop;
    WxSession session{ServiceHosts{}, {}, clock};
    FakeWindow window;
    testing::TempLedger ledger{clock};
    std::atomic<int> quitting{0};
    int spoken = 0;
    MonitorContext context{.session = session,
                           .window = window,
                           .ledger = *ledger,
                           .is_quitting = quitting,
                           .restart_program = {},
                           .announce = [this](const Text&, int) { ++spoken; },
                           .clock = clock,
                           .stop = stop};
    ReceiptRows rows{*ledger, clock, {}};
};

TEST_F(ListReceiptsTest, OnlyApplicationMessagesWithAnAmountAreListed) {
    struct Case {
        const char* what;
        SyncMessage message;
        const char* listed;  // the row's match code; null: not listed
    };
    const Case cases[] = {
        {"a notice as a text message",
         message("1", testing::first_layout_notice("9.00", "11", "text")), nullptr},
        {"an application message without an amount",
         message("49", gbk("&lt;appmsg&gt;分享：好文章&lt;/appmsg&gt;")), nullptr},
        {"the first layout", message("49", testing::first_layout_notice("1.00", "12", "a")), "12"},
        {"a type that only starts like an application message's",
         message("490", testing::first_layout_notice("2.00", "13", "b")), nullptr},
        {"the second layout", message("49", testing::second_layout_notice("3.00", "77", "c")),
         "77"},
        {"a repeat of a listed receipt",
         message("49", testing::first_layout_notice("1.00", "12", "a")), nullptr},
    };
    std::vector<SyncMessage> messages;
    std::vector<Text> listed;
    for (const Case& c : cases) {
        messages.push_back(c.message);
        if (c.listed) listed.push_back(c.listed);
    }
    list_receipts(messages, rows, context);
    const auto shown = window.shown();
    std::vector<Text> codes;
    for (const std::vector<Text>& row : shown.rows) codes.push_back(row.at(4));
    EXPECT_EQ(codes, listed);
    EXPECT_EQ(shown.labels.size(), listed.size());
    EXPECT_EQ(spoken, int(listed.size()));
}

TEST_F(ListReceiptsTest, RowsKeepCountingAcrossSyncs) {
    list_receipts({message("49", testing::first_layout_notice("1.00", "1", "a"))}, rows, context);
    list_receipts({}, rows, context);
    list_receipts({message("49", testing::first_layout_notice("1.00", "2", "a")),
                   message("49", testing::first_layout_notice("1.00", "3", "a"))},
                  rows, context);
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[2][0], "3");
}

// The receipts of one reply are all in the ledger and the list before any is handed to the
// voice, and they are handed over together, once, with the amounts the ledger read.
TEST_F(ListReceiptsTest, AReplysReceiptsAreKeptAndListedThenHandedOverTogether) {
    std::vector<std::vector<ReceiptAnnouncement>> handed;
    std::size_t kept_when_handed = 0;
    std::size_t listed_when_handed = 0;
    context.announce_receipts = [&](std::vector<ReceiptAnnouncement> announcements) {
        const auto today = ledger.open()->today_receipts();  // what another process reads
        kept_when_handed = today.ok() ? today.value().size() : 0;
        listed_when_handed = window.shown().rows.size();
        handed.push_back(std::move(announcements));
    };
    std::vector<SyncMessage> reply;
    for (int i = 1; i <= 4; ++i)
        reply.push_back(message("49", testing::first_layout_notice(std::to_string(i) + ",000.00",
                                                                   std::to_string(i), "a")));
    reply.push_back(message("49", testing::first_layout_notice("1,000.00", "1", "a")));  // again
    list_receipts(reply, rows, context);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(kept_when_handed, 4u);
    EXPECT_EQ(listed_when_handed, 4u);
    ASSERT_EQ(handed[0].size(), 4u);
    EXPECT_EQ(handed[0][1].text, receipt_announcement("2,000.00"));
    EXPECT_EQ(handed[0][3].fen, 400000);
    EXPECT_EQ(spoken, 0);  // nothing went to the one-by-one voice
}

}  // namespace
}  // namespace lanhe
