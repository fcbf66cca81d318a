/*
 * Checks what the ledger promises about its receipts: which are kept, which are refused as
 * duplicates, how they are numbered, and to which business day they belong. Most tests record
 * through one ledger, open another on the same path and compare what it reads, so that the answers
 * come from the file and not from memory. Where the file itself matters, it is read past the
 * ledger, through SQLite or as raw bytes. Time passes only when a test sets the fixture's clock,
 * and a receipt has to be built after the clock is set, because it takes its arrival from there.
 */
#include "ledger/ledger.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ledger_fixture.h"

namespace lanhe {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

std::vector<int> numbers_of(const std::vector<LedgerReceipt>& receipts) {
    std::vector<int> numbers;
    for (const LedgerReceipt& r : receipts) numbers.push_back(r.number);
    return numbers;
}

// A file that can't be opened gives an empty string, so callers check for that before they
// compare.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs one statement on the file with SQLite itself, as another program would.
std::string sqlite_value(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::string value = "<none>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // The statement goes first, since sqlite3_close refuses a connection that still has one. The
    // text belongs to the statement too, which is why it was copied into value before this.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

using LedgerFile = LedgerFolder;

TEST_F(LedgerFile, KeepsEveryFieldAndNumbersOnAfterARestart) {
    {
        // The inner block ends this ledger, so the one opened below has only the file to read
        // from.
        auto ledger = open();
        EXPECT_EQ(ledger->problem(), "");
        EXPECT_EQ(ledger->next_number(), 1);
        const RecordResult first =
            ledger->record(receipt("12.50", "1766302200", "谢谢，老板\"好\""));
        EXPECT_EQ(first.status, RecordStatus::recorded);
        EXPECT_EQ(first.receipt.number, 1);
        clock_.now += minutes(1);
        LedgerReceipt unverified = receipt("0.01", "4200000123");
        unverified.sender_unverified = true;
        EXPECT_EQ(ledger->record(unverified).receipt.number, 2);
    }
    auto ledger = open();
    const auto today = ledger->today_receipts();
    ASSERT_TRUE(today.ok()) << today.error();
    ASSERT_EQ(today.value().size(), 2u);
    const LedgerReceipt& kept = today.value()[0];
    // Built again only for its GBK texts; its arrival is a minute later than that of the first
    // receipt, so the arrival is checked against a fixed time instead.
    const LedgerReceipt sent = receipt("12.50", "1766302200", "谢谢，老板\"好\"");
    EXPECT_EQ(kept.number, 1);
    EXPECT_EQ(kept.amount, "12.50");
    EXPECT_EQ(kept.fen, 1250);
    EXPECT_EQ(kept.time_text, sent.time_text);
    EXPECT_EQ(kept.remark, sent.remark);
    EXPECT_EQ(kept.match_code, "1766302200");
    EXPECT_EQ(kept.key, "1766302200");
    EXPECT_TRUE(kept.arrived == china_time(2026, 12, 21, 15, 30));
    EXPECT_EQ(kept.clock_text, "15:30:00");
    EXPECT_EQ(day_text(kept.day), "2026-12-21");
    EXPECT_EQ(kept.user_name, "@abc123");
    EXPECT_EQ(kept.nickname, gbk("澜禾小店"));
    EXPECT_FALSE(kept.sender_unverified);
    EXPECT_EQ(today.value()[1].fen, 1);
    EXPECT_TRUE(today.value()[1].sender_unverified);
    // Numbering goes on from the file: two receipts are kept, so the next is 3, and asking for the
    // number doesn't use it up.
    EXPECT_EQ(ledger->next_number(), 3);
    EXPECT_EQ(ledger->record(receipt("3.00", "1766302300")).receipt.number, 3);
}

TEST_F(LedgerFile, TheSameKeyIsTakenOnceAlsoByALaterProcess) {
    {
        auto ledger = open();
        ASSERT_EQ(ledger->record(receipt("12.50", "1766302200")).status, RecordStatus::recorded);
        EXPECT_EQ(ledger->record(receipt("12.50", "1766302200")).status, RecordStatus::duplicate);
    }
    // A fresh login: the service sends the notice again, an hour later.
    clock_.now += hours(1);
    auto ledger = open();
    EXPECT_TRUE(ledger->is_known("1766302200"));
    EXPECT_FALSE(ledger->is_known("1766302201"));
    EXPECT_EQ(ledger->record(receipt("12.50", "1766302200")).status, RecordStatus::duplicate);
    EXPECT_EQ(ledger->today_receipts().value().size(), 1u);
    // The refused duplicates took no number: one receipt is kept and the next is still 2.
    EXPECT_EQ(ledger->next_number(), 2);
}

TEST_F(LedgerFile, NoticesWithoutAMatchCodeAreKeyedByTheirWholeContent) {
    auto ledger = open();
    EXPECT_EQ(ledger->record(receipt("5.00", "", "甲")).status, RecordStatus::recorded);
    EXPECT_EQ(ledger->record(receipt("5.00", "", "乙")).status, RecordStatus::recorded);
    EXPECT_EQ(ledger->record(receipt("5.00", "", "甲")).status, RecordStatus::duplicate);
    // The new ledger is built before the assignment destroys the old one, so for a moment both
    // have the file open.
    ledger = open();
    EXPECT_EQ(ledger->record(receipt("5.00", "", "乙")).status, RecordStatus::duplicate);
    EXPECT_EQ(numbers_of(ledger->today_receipts().value()), (std::vector<int>{1, 2}));
}

TEST_F(LedgerFile, KeysAreComparedByteForByteEvenWhereTheyAreNoValidGbk) {
    auto ledger = open();
    // Both would read "?" in UTF-8: the keys are kept as the bytes they are.
    EXPECT_EQ(ledger->record(receipt("1.00", "\x81\x30")).status, RecordStatus::recorded);
    EXPECT_EQ(ledger->record(receipt("1.00", "\x82\x30")).status, RecordStatus::recorded);
    LedgerReceipt huge = receipt("2.00", "");
    // The key is 1048576 letters, a zero byte and "tail", so it shows both a length limit and a
    // cut at the zero byte.
    huge.key = std::string(1 << 20, 'k') + std::string(1, '\0') + "tail";
    EXPECT_EQ(ledger->record(huge).status, RecordStatus::recorded);
    ledger = open();
    EXPECT_EQ(ledger->record(receipt("1.00", "\x82\x30")).status, RecordStatus::duplicate);
    EXPECT_TRUE(ledger->is_known(huge.key));
    // Were the key cut at its zero byte, this shorter one would count as known.
    EXPECT_FALSE(ledger->is_known(std::string(1 << 20, 'k')));
    EXPECT_EQ(ledger->today_receipts().value().at(2).key, huge.key);
}

TEST_F(LedgerFile, AReceiptRecordedJustBeforeTheProcessIsKilledIsThereAtTheNextStart) {
    // The parent opens its ledger only after the child is gone, so no SQLite connection is carried
    // across the fork.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Ledger ledger(options(), clock_, zone_);
        const bool recorded =
            ledger.record(receipt("66.60", "1766302200")).status == RecordStatus::recorded;
        // Killed the moment the receipt would be listed: nothing is closed or flushed.
        if (recorded) ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 3 means that the receipt was not recorded; only death by SIGKILL shows that the
    // child got as far as it should.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto ledger = open();
    const auto today = ledger->today_receipts();
    ASSERT_TRUE(today.ok()) << today.error();
    ASSERT_EQ(today.value().size(), 1u);
    EXPECT_EQ(today.value()[0].amount, "66.60");
    EXPECT_EQ(today.value()[0].number, 1);
    EXPECT_EQ(ledger->record(receipt("66.60", "1766302200")).status, RecordStatus::duplicate);
    EXPECT_EQ(ledger->next_number(), 2);
}

TEST_F(LedgerFile, TheBusinessDayRunsFromDayStartsToDayStarts) {
    auto ledger = open(hours(4));
    const auto at = [&](std::chrono::system_clock::time_point when, const char* amount,
                        const char* code) {
        // The clock is set before receipt() is called, because the arrival decides the business
        // day.
        clock_.now = when;
        return ledger->record(receipt(amount, code)).receipt;
    };
    EXPECT_EQ(day_text(at(china_time(2026, 12, 21, 23, 0), "1.00", "a").day), "2026-12-21");
    // With days starting at 04:00, 03:59:59 on the 22nd is the last second of the 21st, so this is
    // the second receipt of that day. One second later the 22nd begins and numbering starts at 1
    // again.
    const LedgerReceipt late = at(china_time(2026, 12, 22, 3, 59, 59), "2.00", "b");
    EXPECT_EQ(day_text(late.day), "2026-12-21");
    EXPECT_EQ(late.number, 2);
    const LedgerReceipt next = at(china_time(2026, 12, 22, 4, 0), "4.00", "c");
    EXPECT_EQ(day_text(next.day), "2026-12-22");
    EXPECT_EQ(next.number, 1);

    clock_.now = china_time(2026, 12, 22, 3, 30);  // still the evening's business day
    ledger = open(hours(4));
    EXPECT_EQ(numbers_of(ledger->today_receipts().value()), (std::vector<int>{1, 2}));
    EXPECT_EQ(ledger->next_number(), 3);
    // The same ledger follows the clock into the next business day without being opened again.
    clock_.now = china_time(2026, 12, 22, 9, 0);
    EXPECT_EQ(numbers_of(ledger->today_receipts().value()), (std::vector<int>{1}));
    EXPECT_EQ(ledger->next_number(), 2);

    const auto totals = ledger->totals_between(day_of(2026, 12, 20), day_of(2026, 12, 22));
    ASSERT_TRUE(totals.ok()) << totals.error();
    // Both ends of the range count, but a day without receipts gets no entry: the 20th is left
    // out, the 21st and 22nd remain.
    ASSERT_EQ(totals.value().size(), 2u);
    EXPECT_EQ(day_text(totals.value()[0].day), "2026-12-21");
    EXPECT_EQ(totals.value()[0].count, 2);
    // 1.00 and 2.00 make 300 fen.
    EXPECT_EQ(totals.value()[0].fen, 300);
    EXPECT_EQ(totals.value()[1].count, 1);
    EXPECT_EQ(totals.value()[1].fen, 400);
}

TEST_F(LedgerFile, ARangeGivesItsDaysInOrderAndUnreadableAmountsAddNothing) {
    auto ledger = open();
    // The days are recorded out of order, so the order read back can't simply be the order of
    // recording.
    for (unsigned day : {23u, 21u, 22u}) {
        clock_.now = china_time(2026, 12, day, 12, 0);
        ledger->record(receipt("10.00", "code" + std::to_string(day)));
        ledger->record(receipt("一百", "odd" + std::to_string(day)));
    }
    const auto receipts = ledger->receipts_between(day_of(2026, 12, 21), day_of(2026, 12, 22));
    ASSERT_TRUE(receipts.ok());
    std::vector<std::string> codes;
    for (const LedgerReceipt& r : receipts.value()) codes.push_back(r.match_code);
    // Days come in calendar order and receipts within a day as they were recorded. The 23rd lies
    // outside the range.
    EXPECT_EQ(codes, (std::vector<std::string>{"code21", "odd21", "code22", "odd22"}));
    EXPECT_EQ(receipts.value()[1].fen, std::nullopt);
    const auto totals = ledger->totals_between(day_of(2026, 12, 22), day_of(2026, 12, 30));
    ASSERT_EQ(totals.value().size(), 2u);
    // A receipt whose amount can't be read still counts: two receipts on the 22nd, but only the
    // 10.00 adds to the sum, giving 1000 fen.
    EXPECT_EQ(totals.value()[0].count, 2);
    EXPECT_EQ(totals.value()[0].fen, 1000);
    EXPECT_TRUE(
        ledger->receipts_between(day_of(2026, 11, 1), day_of(2026, 11, 30)).value().empty());
}

TEST_F(LedgerFile, OtherToolsReadTheFileAsUtf8WithAWriteAheadJournal) {
    auto ledger = open();
    ledger->record(receipt("12.50", "1766302200", "谢谢老板"));
    // The ledger is still open here, so these reads also show that another connection sees a
    // receipt as soon as record() has returned.
    EXPECT_EQ(sqlite_value(path_, "SELECT remark FROM receipts"), "谢谢老板");
    EXPECT_EQ(sqlite_value(path_, "SELECT nickname FROM receipts"), "澜禾小店");
    EXPECT_EQ(sqlite_value(path_, "SELECT fen FROM receipts"), "1250");
    // SQLite keeps this mode in the file, so a new connection reports what the ledger chose.
    EXPECT_EQ(sqlite_value(path_, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sqlite_value(path_, "PRAGMA user_version"), std::to_string(LEDGER_SCHEMA_VERSION));
}

TEST_F(LedgerFile, AFileOfANewerVersionOrOfAnotherProgramIsLeftAlone) {
    // SQLite creates a missing file but not a missing folder.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    for (const char* setup : {"PRAGMA user_version = 99; CREATE TABLE receipts (x);",
                              "CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL);"}) {
        std::filesystem::remove(path_);
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const std::string before = file_bytes(path_);
        ASSERT_FALSE(before.empty());

        auto ledger = open();
        EXPECT_NE(ledger->problem(), "") << setup;
        EXPECT_EQ(ledger->today_receipts().code(), LedgerError::not_ours) << setup;
        const RecordResult result = ledger->record(receipt("1.00", "a"));
        // The receipt isn't lost: it waits in memory, and retry() leaves it there as long as the
        // file is refused.
        EXPECT_EQ(result.status, RecordStatus::pending);
        EXPECT_EQ(result.error, ledger->problem());
        EXPECT_FALSE(ledger->retry().ok());
        EXPECT_EQ(ledger->pending_count(), 1u);
        // The ledger ends before the bytes are compared, so a write made on closing would show as
        // well.
        ledger.reset();
        EXPECT_TRUE(file_bytes(path_) == before) << setup;
    }
    // The file with the orders table from the last round is still at the path.
    auto ledger = open();
    EXPECT_EQ(ledger->problem(), gbk("收款记录无法保存：所设文件不是收款记录文件，本程序不改动它"));
}

}  // namespace
}  // namespace lanhe
