// A till sending its outbox to a real PostgreSQL 15 over verified TLS: each receipt once,
// through a stop of the server, a process killed with rows owed, the same batch twice, a
// server it must not trust, a slow server, and two tills of one shop at once.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "chain/chain_link.h"
#include "chain/chain_schema.h"
#include "chain_fixture.h"

namespace lanhe {
namespace {

using namespace std::chrono;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ChainTill, ReceiptsAndSpansArriveOnceAndLeaveTheOutbox) {
    auto sender = start(*ledger_);
    for (int n = 1; n <= 3; ++n) ledger_->record(receipt(n));
    ledger_->record(receipt(1));  // a resent notice: the ledger takes it once
    ASSERT_TRUE(ledger_->begin_unwatched(UnwatchedCause::session_lost, clock_.system_now()).ok());
    ASSERT_TRUE(ledger_->end_unwatched(clock_.system_now() + minutes(4)).ok());
    // The span goes as a row for its start and one for its end, or as one when its start is
    // sent after its end.
    ASSERT_TRUE(test::wait_until([&] { return drained(*ledger_, 3); })) << log_text();
    EXPECT_GE(server_count("lanhe.unwatched"), 1);
    EXPECT_EQ(server_->query("SELECT shop || '/' || till || '/' || account || '/' || amount_fen"
                             " || '/' || business_day FROM lanhe.receipts WHERE match_code = 'M2'"),
              "一号店/收银1/澜禾小店/1250/2023-11-15");
    // The span's end is the least of its rows' ends: the open row's 'infinity' gives way.
    EXPECT_EQ(server_->query("SELECT extract(epoch FROM min(ended_at) - min(started_at))"
                             " FROM lanhe.unwatched"),
              "240.000000");
    EXPECT_EQ(server_->query("SELECT owed FROM lanhe.tills WHERE till = '收银1'"), "0");
    EXPECT_TRUE(sender->progress().reachable);
    EXPECT_FALSE(has(log_text(), "s3cret"));
    EXPECT_TRUE(has(log_text(), "password=***")) << log_text();
}

TEST_F(ChainTill, AStoppedServerLeavesRowsOwedAndShownThenTheyAllArriveOnce) {
    auto sender = start(*ledger_);
    ledger_->record(receipt(1));
    ASSERT_TRUE(test::wait_until([&] { return drained(*ledger_, 1); })) << log_text();
    server_->stop();
    // Taken and committed as ever: the ledger never waits on the head office.
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(ledger_->record(receipt(n)).status, RecordStatus::recorded);
    ASSERT_TRUE(test::wait_until([&] { return !sender->progress().reachable; }));
    EXPECT_EQ(owed(*ledger_), 3);
    EXPECT_EQ(sender->progress().waiting_long, 0);
    ASSERT_TRUE(advance_until([&] { return sender->progress().waiting_long == 3; }));
    EXPECT_TRUE(has(log_text(), "the head office cannot be reached")) << log_text();

    server_->start();
    ASSERT_TRUE(advance_until([&] { return drained(*ledger_, 4); })) << log_text();
    EXPECT_TRUE(test::wait_until([&] { return sender->progress().waiting_long == 0; }));
    EXPECT_TRUE(has(log_text(), "the head office answers again")) << log_text();
}

TEST_F(ChainTill, RowsOwedByAKilledProcessAreSentOnceByTheNextOne) {
    server_->stop();
    {
        // The process is killed while the server is away: the outbox is all that is left.
        auto sender = start(*ledger_);
        for (int n = 1; n <= 5; ++n) ledger_->record(receipt(n));
        ASSERT_TRUE(test::wait_until([&] { return !sender->progress().reachable; }));
    }
    server_->start();
    auto next = ledger_.open();
    ASSERT_EQ(owed(*next), 5);
    auto sender = start(*next);
    ASSERT_TRUE(advance_until([&] { return drained(*next, 5); })) << log_text();
}

TEST_F(ChainTill, TheSameBatchTwiceAddsNothingAndAnotherAmountIsKeptAsTheServerHasIt) {
    auto link = ChainLink::open(server_->connection());
    ASSERT_TRUE(link.ok()) << gbk_to_utf8(link.error());
    for (int n = 1; n <= 3; ++n) ledger_->record(receipt(n));
    const auto rows = ledger_->owed(10).value();
    const TillName name{gbk("一号店"), gbk("收银1")};
    const auto first = link.value()->send(rows, name, {0, gbk("正在监控收款")});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().added, 3);
    // The server committed, the till was killed before it settled: the batch goes again.
    const auto again = link.value()->send(rows, name, {0, {}});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().added, 0);
    EXPECT_EQ(again.value().already_held, 3);
    EXPECT_TRUE(again.value().conflicts.empty());
    EXPECT_EQ(server_count(), 3);

    auto changed = rows;
    changed[1].receipt->amount = "99.00";
    const auto conflict = link.value()->send(changed, name, {0, {}});
    ASSERT_TRUE(conflict.ok());
    ASSERT_EQ(conflict.value().conflicts.size(), 1u);
    EXPECT_EQ(conflict.value().conflicts[0].ours, "99.00");
    EXPECT_EQ(conflict.value().conflicts[0].theirs, "12.50");
    EXPECT_EQ(server_->query("SELECT amount_text FROM lanhe.receipts WHERE match_code = 'M2'"),
              "12.50");
}

TEST_F(ChainTill, AConflictIsLoggedAndShownAndNeverOverwritten) {
    auto other = ledger_.open();
    {
        testing::TempLedger other_till(clock_, {}, true);
        other_till->record(receipt(7, "5.00"));
        auto sender = start(*other_till, "收银2");
        ASSERT_TRUE(test::wait_until([&] { return drained(*other_till, 1); })) << log_text();
    }
    auto sender = start(*ledger_);
    ledger_->record(receipt(7, "6.00"));
    ASSERT_TRUE(test::wait_until([&] { return sender->progress().conflicts == 1; })) << log_text();
    EXPECT_EQ(owed(*ledger_), 0);
    EXPECT_EQ(server_->query("SELECT amount_text || till FROM lanhe.receipts"), "5.00收银2");
    EXPECT_TRUE(has(log_text(),
                    "the head office holds receipt M7 of 澜禾小店 with the amount 5.00,"
                    " this till took it with 6.00"))
        << log_text();
}

TEST_F(ChainTill, AServerOfAnotherCaOrNameGetsNothingAndTheLogSaysWhy) {
    const std::string port = std::to_string(server_->port());
    const struct {
        std::string connection;
        const char* why;
    } cases[] = {
        {server_->connection("sslrootcert=/etc/ssl/certs/ca-certificates.crt"),
         "certificate verify failed"},
        {server_->connection("host=till-hq.example"), "does not match host name"},
        {server_->connection("sslmode=disable"), "no encryption"},
        // No sslmode: the server is checked all the same, against a CA the till lacks here.
        {"host=localhost hostaddr=127.0.0.1 port=" + port +
             " user=postgres sslrootcert=/nonexistent/ca.pem",
         "root certificate file \"/nonexistent/ca.pem\" does not exist"},
    };
    for (const auto& c : cases) {
        auto settings = options();
        settings.connection = c.connection + " password=s3cret";
        ledger_->record(receipt(1));
        {
            ChainSender sender(settings, *ledger_, clock_, &log_);
            ASSERT_TRUE(test::wait_until([&] { return has(log_text(), c.why); }))
                << c.connection << "\n"
                << log_text();
        }
        EXPECT_FALSE(tables_made()) << c.connection;
        EXPECT_EQ(owed(*ledger_), 1) << c.connection;
    }
    EXPECT_FALSE(has(log_text(), "s3cret"));
}

TEST_F(ChainTill, ASlowServerTimesOutAndTheRowsWaitForTheNextTry) {
    auto sender = start(*ledger_);
    ledger_->record(receipt(1));
    ASSERT_TRUE(test::wait_until([&] { return drained(*ledger_, 1); })) << log_text();
    // Another session holds the table: the till's insert waits past its statement time-out.
    pqxx::connection holder(server_->connection());
    pqxx::work hold(holder);
    hold.exec("LOCK TABLE lanhe.receipts IN EXCLUSIVE MODE");
    ledger_->record(receipt(2));
    ASSERT_TRUE(test::wait_until([&] { return has(log_text(), "statement timeout"); }))
        << log_text();
    EXPECT_EQ(owed(*ledger_), 1);
    hold.commit();
    ASSERT_TRUE(advance_until([&] { return drained(*ledger_, 2); })) << log_text();
}

TEST_F(ChainTill, TwoTillsOfOneShopAtOnceCountEachReceiptOnce) {
    testing::TempLedger second(clock_, {}, true);
    auto first_sender = start(*ledger_, "收银1");
    auto second_sender = start(*second, "收银2");
    // Both tills watch the shop's one account: each hears every receipt.
    for (int n = 1; n <= 200; ++n) {
        ledger_->record(receipt(n));
        second->record(receipt(n));
    }
    for (int n = 1000; n < 1100; ++n) ledger_->record(receipt(n));
    for (int n = 2000; n < 2100; ++n) second->record(receipt(n));
    ASSERT_TRUE(advance_until([&] {
        return tables_made() && owed(*ledger_) == 0 && owed(*second) == 0;
    })) << log_text();
    EXPECT_EQ(server_count(), 400);
    EXPECT_EQ(first_sender->progress().conflicts + second_sender->progress().conflicts, 0);
    EXPECT_EQ(server_->query("SELECT count(*) FROM lanhe.tills"), "2");
}

TEST(ChainSchema, ThePrintedSchemaGrantsTheTillsAddingAndReadingOnly) {
    const std::string schema = chain_schema_text();
    EXPECT_TRUE(has(schema, CHAIN_TABLES_SQL));
    EXPECT_TRUE(has(schema,
                    "GRANT INSERT, SELECT ON lanhe.receipts, lanhe.unwatched, lanhe.tills"
                    " TO lanhe_till;"));
    EXPECT_FALSE(has(schema, "DELETE"));
    EXPECT_FALSE(has(schema, "TRUNCATE"));
}

}  // namespace
}  // namespace lanhe
