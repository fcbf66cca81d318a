// The spans of unwatched time in a real ledger file: opened at a loss, closed at the next
// sign-in, recovered after a process that died while watching, read back by business day, and
// a file of the first schema brought up to date with its receipts.
#include <sqlite3.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger/ledger_file.h"
#include "ledger_fixture.h"
#include "support/first_ledger_schema.h"

namespace lanhe {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

using Unwatched = LedgerFolder;

std::vector<UnwatchedPeriod> periods_of(Ledger& ledger, Day from, Day to) {
    const auto periods = ledger.unwatched_between(from, to);
    EXPECT_TRUE(periods.ok()) << periods.error();
    return periods.ok() ? periods.value() : std::vector<UnwatchedPeriod>{};
}

TEST_F(Unwatched, ALostSessionAndALaterSignInLeaveOnePeriodWithItsStartEndAndCause) {
    auto ledger = open();
    const auto signed_in = china_time(2026, 12, 21, 9, 0);
    const auto lost = china_time(2026, 12, 21, 10, 2);
    const auto back = china_time(2026, 12, 21, 10, 35);
    EXPECT_FALSE(ledger->end_unwatched(signed_in).value());  // the first sign-in: none open
    EXPECT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, lost).value());
    // The restart that follows the loss ends the process: the open span is not doubled.
    EXPECT_FALSE(ledger->begin_unwatched(UnwatchedCause::program_ended, lost + minutes(1)).value());

    ledger = open();  // the relaunched process
    const auto open_now = ledger->recover_unwatched();
    ASSERT_TRUE(open_now.ok()) << open_now.error();
    ASSERT_TRUE(open_now.value().has_value());
    EXPECT_EQ(open_now.value()->start, lost);
    EXPECT_TRUE(ledger->end_unwatched(back).value());

    const auto periods = periods_of(*ledger, day_of(2026, 12, 21), day_of(2026, 12, 21));
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].start, lost);
    EXPECT_EQ(periods[0].end, back);
    EXPECT_EQ(periods[0].cause, UnwatchedCause::session_lost);
    EXPECT_EQ(periods[0].cause_text, gbk("掉线"));
    EXPECT_EQ(day_text(periods[0].day), "2026-12-21");
    EXPECT_EQ(periods[0].start_clock, "10:02:00");
    EXPECT_EQ(periods[0].end_clock, "10:35:00");
}

TEST_F(Unwatched, AProcessThatDiesWhileWatchingLeavesAPeriodFromItsLastSignOfLife) {
    const auto signed_in = china_time(2026, 12, 21, 9, 0);
    const auto last_alive = china_time(2026, 12, 21, 11, 20);
    {
        auto ledger = open();
        ASSERT_TRUE(ledger->end_unwatched(signed_in).ok());
        EXPECT_TRUE(ledger->keep_watching(last_alive).value());
    }  // killed: nothing more is written
    auto ledger = open();
    const auto recovered = ledger->recover_unwatched();
    ASSERT_TRUE(recovered.ok()) << recovered.error();
    ASSERT_TRUE(recovered.value().has_value());
    EXPECT_EQ(recovered.value()->start, last_alive);
    EXPECT_EQ(recovered.value()->cause, UnwatchedCause::program_stopped);
    // Another start before any sign-in finds the same span, not a second one.
    ledger = open();
    EXPECT_EQ(ledger->recover_unwatched().value()->start, last_alive);
    EXPECT_EQ(periods_of(*ledger, day_of(2026, 12, 21), day_of(2026, 12, 21)).size(), 1u);
    // Not signed in, the program is not watching: nothing is marked.
    EXPECT_FALSE(ledger->keep_watching(last_alive + hours(1)).value());
}

TEST_F(Unwatched, AQuitLeavesItsOwnCauseAndNoMarkOfWatching) {
    auto ledger = open();
    ASSERT_TRUE(ledger->end_unwatched(china_time(2026, 12, 21, 9, 0)).ok());
    const auto quit = china_time(2026, 12, 21, 18, 0);
    EXPECT_TRUE(ledger->begin_unwatched(UnwatchedCause::program_ended, quit).value());
    ledger = open();
    const auto open_now = ledger->recover_unwatched().value();
    ASSERT_TRUE(open_now.has_value());
    EXPECT_EQ(open_now->start, quit);
    EXPECT_EQ(open_now->cause, UnwatchedCause::program_ended);
    EXPECT_EQ(open_now->cause_text, gbk("程序退出"));
}

TEST_F(Unwatched, PeriodsAreFoundByTheBusinessDaysTheyTouch) {
    auto ledger = open(hours(4));  // the business day starts at 04:00
    // 02:00 to 05:00 on the 22nd: the end of the 21st's business day and the start of the 22nd's.
    ASSERT_TRUE(
        ledger->begin_unwatched(UnwatchedCause::network_down, china_time(2026, 12, 22, 2, 0)).ok());
    ASSERT_TRUE(ledger->end_unwatched(china_time(2026, 12, 22, 5, 0)).ok());
    // From 23:00 on the 23rd, still open.
    ASSERT_TRUE(
        ledger->begin_unwatched(UnwatchedCause::session_lost, china_time(2026, 12, 23, 23, 0))
            .ok());
    // Exactly the 20th's business day: ends where the 21st's begins.
    const struct {
        Day from, to;
        std::size_t count;
    } cases[] = {
        {day_of(2026, 12, 20), day_of(2026, 12, 20), 0},
        {day_of(2026, 12, 21), day_of(2026, 12, 21), 1},
        {day_of(2026, 12, 22), day_of(2026, 12, 22), 1},
        {day_of(2026, 12, 23), day_of(2026, 12, 23), 1},
        {day_of(2026, 12, 25), day_of(2026, 12, 25), 1},  // the open one goes on
        {day_of(2026, 12, 20), day_of(2026, 12, 25), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(periods_of(*ledger, c.from, c.to).size(), c.count) << day_text(c.from);
    const auto both = periods_of(*ledger, day_of(2026, 12, 21), day_of(2026, 12, 24));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].cause, UnwatchedCause::network_down);
    EXPECT_FALSE(both[1].end.has_value());
}

TEST_F(Unwatched, AClockSetBackGivesNoPeriodThatEndsBeforeItStarts) {
    auto ledger = open();
    const auto lost = china_time(2026, 12, 21, 10, 0);
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, lost).ok());
    ASSERT_TRUE(ledger->end_unwatched(lost - minutes(30)).ok());
    const auto periods = periods_of(*ledger, day_of(2026, 12, 21), day_of(2026, 12, 21));
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].end, lost);
}

TEST_F(Unwatched, AFileOfTheFirstSchemaKeepsItsReceiptsAndTakesPeriods) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    // The first schema, as the program that made the file left it, with one receipt.
    const std::string first_schema = std::string(testing::FIRST_LEDGER_SCHEMA) + R"(
        INSERT INTO receipts VALUES (1, X'31373636333032323030', '2026-12-21', 1, '12.50',
            1250, '2026-12-21 15:30:00', '谢谢老板', '1766302200', 1766302200000,
            '15:30:00', '@abc123', '澜禾小店');)";
    ASSERT_EQ(sqlite3_exec(db, first_schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    auto ledger = open();
    EXPECT_EQ(ledger->problem(), "");
    const auto today = ledger->today_receipts();
    ASSERT_TRUE(today.ok()) << today.error();
    ASSERT_EQ(today.value().size(), 1u);
    EXPECT_EQ(today.value()[0].remark, gbk("谢谢老板"));
    EXPECT_FALSE(today.value()[0].sender_unverified);  // from before senders were checked
    EXPECT_TRUE(ledger->is_known(earlier_receipt_key("1766302200", {})));
    EXPECT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, clock_.now).value());
    ledger = open();
    EXPECT_TRUE(ledger->recover_unwatched().value().has_value());
    // receipts, spans, the chain's outbox, payers' keys, unverified senders
    EXPECT_EQ(LEDGER_SCHEMA_VERSION, 5);
    EXPECT_EQ(ledger->next_number(), 2);
}

}  // namespace
}  // namespace lanhe
