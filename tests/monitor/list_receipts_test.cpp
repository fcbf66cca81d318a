#include "monitor/monitor_loop.h"

#include <gtest/gtest.h>

#include "support/fake_receipt_source.h"
#include "support/fake_window.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using testing::FakeWindow;

const Text PAY_ACCOUNT = "@pay0123";

// A message as the service hands it, from the pay-notice account unless `from` says otherwise.
SyncMessage message(const Text& type, const Text& content, const Text& from = PAY_ACCOUNT) {
    SyncMessage m;
    m.from_user_name = from;
    m.msg_type = type;
    m.content = content;
    m.from_other = 1;
    return m;
}

Contact contact(const Text& user_name, const char* nick_name, long long verify_flag) {
    return {.user_name = user_name,
            .nick_name = gbk(nick_name),
            .alias = {},
            .verify_flag = verify_flag};
}

class ListReceiptsTest : public ::testing::Test {
protected:
    SystemClock clock;
    StopSignal stop;
    testing::FakeReceiptSource source;
    FakeWindow window;
    VoiceBox voice_box;
    testing::TempLedger ledger{clock};
    std::atomic<int> quitting{0};
    int spoken = 0;
    MonitorContext context{.source = source,
                           .window = window,
                           .voice_box = voice_box,
                           .ledger = *ledger,
                           .is_quitting = quitting,
                           .restart_program = {},
                           .announce = [this](const Text&, int) { ++spoken; },
                           .clock = clock,
                           .stop = stop};
    ReceiptRows rows{*ledger, clock, {}};
    // The init's contacts; the service answers look-ups from `service` while it is up.
    std::vector<Contact> service = {
        contact("@other_pay", "微信支付", 24), contact("@fake_pay", "微信支付", 0),
        contact("@news", "腾讯新闻", 24), contact("@helper", "微信收款助手", 24)};
    bool service_up = true;
    std::vector<Text> asked;
    ReceiptSenders senders{{contact(PAY_ACCOUNT, "微信支付", 24), contact("@friend", "老顾客", 0)},
                           [this](const Text& user_name) -> std::optional<std::vector<Contact>> {
                               asked.push_back(user_name);
                               if (!service_up) return std::nullopt;
                               return service;
                           }};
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
    list_receipts(messages, rows, senders, context);
    const auto shown = window.shown();
    std::vector<Text> codes;
    for (const std::vector<Text>& row : shown.rows) codes.push_back(row.at(4));
    EXPECT_EQ(codes, listed);
    EXPECT_EQ(shown.labels.size(), listed.size());
    EXPECT_EQ(spoken, int(listed.size()));
}

TEST_F(ListReceiptsTest, RowsKeepCountingAcrossSyncs) {
    list_receipts({message("49", testing::first_layout_notice("1.00", "1", "a"))}, rows, senders,
                  context);
    list_receipts({}, rows, senders, context);
    list_receipts({message("49", testing::first_layout_notice("1.00", "2", "a")),
                   message("49", testing::first_layout_notice("1.00", "3", "a"))},
                  rows, senders, context);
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
    list_receipts(reply, rows, senders, context);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(kept_when_handed, 4u);
    EXPECT_EQ(listed_when_handed, 4u);
    ASSERT_EQ(handed[0].size(), 4u);
    EXPECT_EQ(handed[0][1].text, receipt_announcement("2,000.00"));
    EXPECT_EQ(handed[0][3].fen, 400000);
    EXPECT_EQ(spoken, 0);  // nothing went to the one-by-one voice
}

// Only the pay-notice account's notices are payments: the sender is the one the service
// names for the message, known from the init or asked of the service once.
TEST_F(ListReceiptsTest, OnlyThePayNoticeAccountsNoticesAreReceipts) {
    struct Case {
        const char* what;
        Text from;
        bool listed;
    };
    const Case cases[] = {
        {"the pay account of the init", PAY_ACCOUNT, true},
        {"a contact of the init", "@friend", false},
        {"a group", "@@room42", false},
        {"an official account named so, not in the init", "@other_pay", true},
        {"the same again: not asked twice", "@other_pay", true},
        {"a contact that took the pay account's name", "@fake_pay", false},
        {"another official account", "@news", false},
        {"the personal QR code's receipt account", "@helper", true},
        {"a sender the service does not describe", "@nobody", true},
        {"no sender", "", false},
    };
    int code = 100;
    std::vector<Text> listed;
    for (const Case& c : cases) {
        const Text match_code = std::to_string(++code);
        list_receipts(
            {message("49", testing::first_layout_notice("8.88", match_code, "x"), c.from)}, rows,
            senders, context);
        if (c.listed) listed.push_back(match_code);
        const auto shown = window.shown();
        ASSERT_EQ(shown.rows.size(), listed.size()) << c.what;
    }
    EXPECT_EQ(spoken, int(listed.size()));
    // Known senders and groups are never asked about; one the service did not describe is.
    EXPECT_EQ(asked, (std::vector<Text>{"@other_pay", "@fake_pay", "@news", "@helper", "@nobody"}));
    const auto kept = ledger->today_receipts().value();
    ASSERT_EQ(kept.size(), listed.size());
    EXPECT_TRUE(kept.back().sender_unverified);  // "@nobody"
    EXPECT_FALSE(kept.front().sender_unverified);
}

// While the service cannot be asked, a notice of a sender it has not described is a payment
// all the same: listed, heard and kept, marked 未核实 in the list and the ledger.
TEST_F(ListReceiptsTest, ANoticeWhoseSenderCannotBeCheckedIsKeptAndMarked) {
    service_up = false;
    list_receipts({message("49", testing::first_layout_notice("5.00", "201", "x"), "@other_pay")},
                  rows, senders, context);
    service_up = true;
    list_receipts({message("49", testing::first_layout_notice("6.00", "202", "x"), "@other_pay")},
                  rows, senders, context);
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0][3], gbk("（未核实）x"));
    EXPECT_EQ(shown.rows[1][3], "x");  // asked again, and answered
    EXPECT_EQ(spoken, 2);
    const auto kept = ledger->today_receipts().value();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].sender_unverified);
    EXPECT_FALSE(kept[1].sender_unverified);
    EXPECT_EQ(asked, (std::vector<Text>{"@other_pay", "@other_pay"}));
}

}  // namespace
}  // namespace lanhe
