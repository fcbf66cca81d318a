#include "monitor/monitor_loop.h"

#include <gtest/gtest.h>

#include "session/wx_session.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

using testing::FakeWindow;

SyncMessage message(const Text& type, const Text& content)
{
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

TEST_F(ListReceiptsTest, OnlyApplicationMessagesWithAnAmountAreListed)
{
    const std::vector<SyncMessage> messages = {
        message("1", testing::first_layout_notice("9.00", "11", "text")),
        message("49", gbk("&lt;appmsg&gt;分享：好文章&lt;/appmsg&gt;")),
        message("49", testing::first_layout_notice("1.00", "12", "a")),
        message("490", testing::first_layout_notice("2.00", "13", "b")),
        message("49", testing::second_layout_notice("3.00", "77", "c")),
        message("49", testing::first_layout_notice("1.00", "12", "a")),
    };
    list_receipts(messages, rows, context);
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0][4], "12");
    EXPECT_EQ(shown.rows[1][4], "77");
    EXPECT_EQ(shown.labels.size(), 2u);
    EXPECT_EQ(spoken, 2);
}

TEST_F(ListReceiptsTest, RowsKeepCountingAcrossSyncs)
{
    list_receipts({message("49", testing::first_layout_notice("1.00", "1", "a"))}, rows, context);
    list_receipts({}, rows, context);
    list_receipts({message("49", testing::first_layout_notice("1.00", "2", "a")),
                   message("49", testing::first_layout_notice("1.00", "3", "a"))},
                  rows, context);
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[2][0], "3");
}

}  // namespace
}  // namespace lanhe
