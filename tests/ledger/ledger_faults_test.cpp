/*
 * Puts the ledger's file out of order (a folder that cannot be made, a full disk, another
 * connection's lock, damaged bytes) and checks that receipts are neither lost nor numbered anew.
 * The usual path is to record during the fault, find the receipt pending in memory, mend the
 * fault, and let retry() write it. expect_pending covers the first half and expect_all_kept the
 * second, which reads the result through a newly opened Ledger.
 */
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened, so a missing file fails a comparison with
// expected bytes.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The folder must exist already: a failed open is not reported here.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives the same 8192 bytes at each call, so a file moved aside can be compared with a fresh copy.
// The first byte is 0, which no SQLite file begins with.
std::string garbage() {
    std::string bytes;
    for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((i * 7919) % 251);
    return bytes;
}

class LedgerFault : public LedgerFolder {
protected:
    // A receipt taken while the file is out of order: listed all the same, under its number,
    // with the reason (`why`; any when it is null) for the window.
    void expect_pending(Ledger& ledger, const std::string& code, int number, const char* why,
                        const std::string& remark = "谢谢老板") {
        const RecordResult result = ledger.record(receipt("1.00", code, remark));
        EXPECT_EQ(result.status, RecordStatus::pending) << code;
        EXPECT_EQ(result.receipt.number, number) << code;
        // The window can show either text, so the receipt's error and the ledger's problem must
        // agree.
        EXPECT_EQ(result.error, ledger.problem()) << code;
        if (why) {
            EXPECT_EQ(ledger.problem(), gbk(why));
        }
        EXPECT_NE(ledger.problem(), "");
        EXPECT_TRUE(ledger.is_known(code));
        // A receipt held only in memory counts as known too; otherwise a reply that repeats it
        // would be listed twice.
        EXPECT_EQ(ledger.record(receipt("1.00", code)).status, RecordStatus::duplicate);
    }

    // After the fault is mended: every receipt in the file once, with the numbers shown.
    void expect_all_kept(Ledger& ledger, const std::vector<std::string>& codes) {
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        const auto written = ledger.retry();
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(ledger.problem(), "");
        EXPECT_EQ(ledger.pending_count(), 0u);
        // With nothing left to write a retry succeeds, and it must not write the receipts again;
        // the list read below would show them twice.
        EXPECT_TRUE(ledger.retry().ok());
        // A second Ledger sees what reached the file, not what the first one holds in memory.
        auto reopened = open();
        const auto today = reopened->today_receipts();
        ASSERT_TRUE(today.ok()) << today.error();
        std::vector<std::string> kept;
        std::vector<int> numbers;
        for (const LedgerReceipt& r : today.value()) {
            kept.push_back(r.match_code);
            numbers.push_back(r.number);
        }
        EXPECT_EQ(kept, codes);
        std::vector<int> expected_numbers;
        // The codes are given in the order of recording, so their numbers must run from 1 without
        // a gap.
        for (std::size_t i = 1; i <= codes.size(); ++i)
            expected_numbers.push_back(static_cast<int>(i));
        EXPECT_EQ(numbers, expected_numbers);
    }
};

TEST_F(LedgerFault, AFolderThatCannotBeMadeKeepsReceiptsPendingUntilItCan) {
    // A plain file takes the folder's name, so the folder cannot be created until that file is
    // removed.
    write_file(folder_.string(), "a file where the folder should be");
    auto ledger = open();
    EXPECT_NE(ledger->problem().find(gbk("收款记录无法保存：无法创建文件夹")), Text::npos);
    const Text why = ledger->problem();
    const RecordResult first = ledger->record(receipt("12.50", "a"));
    EXPECT_EQ(first.status, RecordStatus::pending);
    EXPECT_EQ(first.receipt.number, 1);
    EXPECT_EQ(first.error, why);
    EXPECT_EQ(ledger->record(receipt("3.00", "b")).receipt.number, 2);
    EXPECT_FALSE(ledger->retry().ok());
    EXPECT_EQ(ledger->pending_count(), 2u);
    // No ledger file was ever opened here, so the list of today fails with the same reason,
    // although two receipts are pending.
    const auto shown = ledger->today_receipts();
    EXPECT_FALSE(shown.ok());
    EXPECT_EQ(shown.error(), why);

    fs::remove(folder_);
    // The retry has to make the folder and the file before it writes, and gives the number of
    // receipts written.
    EXPECT_EQ(ledger->retry().value(), 2);
    EXPECT_EQ(ledger->record(receipt("4.00", "c")).status, RecordStatus::recorded);
    expect_all_kept(*ledger, {"a", "b", "c"});
}

TEST_F(LedgerFault, AFullDiskKeepsReceiptsPendingAndTheyAreWrittenWhenThereIsRoom) {
    auto ledger = open();
    ledger->record(receipt("1.00", "first"));
    ledger->limit_size(1);                      // no page more than the file has now
    const std::string long_remark(20000, 'x');  // needs pages of its own
    expect_pending(*ledger, "second", 2, "收款记录无法保存：磁盘已满", long_remark);
    expect_pending(*ledger, "third", 3, "收款记录无法保存：磁盘已满");
    EXPECT_FALSE(ledger->retry().ok());
    // Reading goes on while writing fails, and pending receipts are included: one from the file
    // and two from memory make 3, at 1.00 each 300 fen.
    const auto today = ledger->today_receipts();
    ASSERT_TRUE(today.ok()) << today.error();
    EXPECT_EQ(today.value().size(), 3u);
    const auto totals = ledger->totals_between(ledger->today(), ledger->today());
    EXPECT_EQ(totals.value().at(0).count, 3);
    EXPECT_EQ(totals.value().at(0).fen, 300);

    // 0 lifts the limit, as if room had been made on the disk.
    ledger->limit_size(0);
    expect_all_kept(*ledger, {"first", "second", "third"});
}

// A reply is kept whole or, while the file cannot take it, pending whole: the receipt that
// does not fit takes those of its reply with it, and all are written at the next try.
TEST_F(LedgerFault, TheReceiptsOfOneReplyAreKeptOrHeldTogether) {
    auto ledger = open();
    ledger->limit_size(1);
    const std::string long_remark(20000, 'x');
    const auto held = ledger->record_all(
        {receipt("1.00", "a"), receipt("2.00", "b", long_remark), receipt("1.00", "a")});
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].status, RecordStatus::pending);
    EXPECT_EQ(held[1].status, RecordStatus::pending);
    EXPECT_EQ(held[2].status, RecordStatus::duplicate);  // the same key twice in one reply
    EXPECT_EQ(held[1].receipt.number, 2);
    // The repeated "a" takes neither a place among the pending nor a number, which is why "c"
    // becomes 3 further down.
    EXPECT_EQ(ledger->pending_count(), 2u);
    ledger->limit_size(0);
    ASSERT_TRUE(ledger->retry().ok());
    const auto kept = ledger->record_all({receipt("3.00", "c"), receipt("1.00", "a")});
    EXPECT_EQ(kept[0].status, RecordStatus::recorded);
    EXPECT_EQ(kept[0].receipt.number, 3);
    EXPECT_EQ(kept[1].status, RecordStatus::duplicate);
    expect_all_kept(*ledger, {"a", "b", "c"});
}

TEST_F(LedgerFault, AFileLockedByAnotherProgramKeepsReceiptsPendingUntilItIsFree) {
    auto ledger = open();
    ledger->record(receipt("1.00", "first"));
    // A second connection plays the other program. BEGIN EXCLUSIVE takes the write lock at once,
    // without waiting for a first write, and holds it until the COMMIT.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    expect_pending(*ledger, "second", 2, "收款记录无法保存：记录文件被其他程序占用");
    EXPECT_FALSE(ledger->retry().ok());
    // Reading goes on beside the other program's lock.
    EXPECT_EQ(ledger->today_receipts().value().size(), 2u);

    // The lock has to go before expect_all_kept, whose retry would otherwise fail as the one above
    // did.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expect_all_kept(*ledger, {"first", "second"});
}

TEST_F(LedgerFault, AReceiptThatCannotBeWrittenNumbersOnFromAnEarlierProcess) {
    {
        auto earlier = open();
        for (const char* code : {"a", "b", "c"}) earlier->record(receipt("1.00", code));
    }
    // This ledger recorded none of the first three, so it must learn from the file that 3 was the
    // last number. The lock comes after opening, and "d" has to become 4 without being written.
    auto ledger = open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    expect_pending(*ledger, "d", 4, "收款记录无法保存：记录文件被其他程序占用");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expect_all_kept(*ledger, {"a", "b", "c", "d"});
}

TEST_F(LedgerFault, ADamagedFileIsMovedAsideUnderADatedNameAndANewOneMade) {
    fs::create_directories(fs::path(path_).parent_path());
    write_file(path_, garbage());
    auto ledger = open();
    EXPECT_EQ(ledger->problem(), "");
    // The name is built from the ledger's clock, here 2026-12-21 15:30:00, so it can be known
    // beforehand.
    const std::string moved = path_ + ".corrupt-20261221-153000";
    EXPECT_EQ(ledger->moved_aside(), moved);
    EXPECT_TRUE(file_bytes(moved) == garbage());
    EXPECT_EQ(ledger->record(receipt("1.00", "first")).status, RecordStatus::recorded);
    // Closes the ledger before its file is overwritten, so that the damage is met by a new
    // opening.
    ledger.reset();

    // Damaged again within the same second: the first one moved aside stays as it was.
    write_file(path_, garbage().substr(0, 100));
    ledger = open();
    // The dated name is taken, so a counter is added. The second damaged file is just 100 bytes
    // long, which tells the two apart.
    EXPECT_EQ(ledger->moved_aside(), moved + "-2");
    EXPECT_TRUE(file_bytes(moved) == garbage());
    EXPECT_EQ(file_bytes(moved + "-2"), garbage().substr(0, 100));
    // "first" was in the file just overwritten, and the new one starts empty.
    EXPECT_TRUE(ledger->today_receipts().value().empty());
}

TEST_F(LedgerFault, ReceiptsPendingFromBeforeGoIntoTheFileMadeInPlaceOfADamagedOne) {
    write_file(folder_.string(), "in the way");
    auto ledger = open();
    expect_pending(*ledger, "a", 1, nullptr);
    // One fault gives way to another: the folder can now be used but holds a damaged file. The
    // retry in expect_all_kept must move that file aside, make a new one and still write "a" as
    // number 1.
    fs::remove(folder_);
    fs::create_directories(fs::path(path_).parent_path());
    write_file(path_, garbage());
    expect_all_kept(*ledger, {"a"});
    EXPECT_EQ(ledger->moved_aside(), path_ + ".corrupt-20261221-153000");
}

}  // namespace
}  // namespace lanhe
