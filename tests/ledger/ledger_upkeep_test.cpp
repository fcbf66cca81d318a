// The ledger's file kept in order: owner-only modes, the journal emptied at a clean end, a
// file moved, deleted or replaced under a running ledger, a file-size limit, one writer a
// file, and the log of every trouble.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ledger/backup_command.h"
#include "ledger/ledger_faults.h"
#include "ledger_fixture.h"
#include "platform/process.h"
#include "support/file_text.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using testing::mode_of;
using testing::read_file;

// The receipts' match codes in a file, read by SQLite itself as another program would.
std::vector<std::string> codes_in(const std::string& path) {
    sqlite3* db = nullptr;
    std::vector<std::string> codes;
    // Opened read-only so that a missing file isn't created by looking at it; it gives an empty
    // list instead.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT match_code FROM receipts ORDER BY id", -1, &rows, nullptr);
        while (rows && sqlite3_step(rows) == SQLITE_ROW)
            codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        sqlite3_finalize(rows);
    }
    // SQLite hands out a connection even when opening failed, so it is closed in both cases.
    sqlite3_close(db);
    return codes;
}

// Both ends are included: 1 to 3 gives code1, code2 and code3.
std::vector<std::string> numbered_codes(int from, int to) {
    std::vector<std::string> codes;
    for (int i = from; i <= to; ++i) codes.push_back("code" + std::to_string(i));
    return codes;
}

class LedgerUpkeep : public LedgerFolder {
protected:
    // An exclusive ledger holds a lock beside the file and keeps other exclusive ledgers out;
    // those from open() take no part in this.
    LedgerOptions exclusive() const {
        LedgerOptions held = options();
        held.exclusive = true;
        return held;
    }
    // A failed ASSERT_EQ leaves only this helper; the calling test runs on.
    void record_codes(Ledger& ledger, int from, int to) {
        for (const std::string& code : numbered_codes(from, to))
            ASSERT_EQ(ledger.record(receipt("1.00", code)).status, RecordStatus::recorded) << code;
    }
    std::vector<int> numbers_of_today() {
        std::vector<int> numbers;
        // The ledger lives only for this one statement, so the numbers come from the file and not
        // from a ledger the test still holds.
        const auto today = open()->today_receipts();
        for (const LedgerReceipt& r : today.value()) numbers.push_back(r.number);
        return numbers;
    }
    std::string log_path() const {
        // A test may open its log before any ledger has made the folder.
        fs::create_directories(folder_);
        return (folder_ / "lanhe-monitor.log").string();
    }
};

TEST_F(LedgerUpkeep, TheFolderTheFileAndItsJournalsAreTheOwnersAlone) {
    Ledger ledger(exclusive(), clock_, zone_);
    // A write is needed first, and the ledger has to stay open, for the two journal files to be
    // there when their modes are read.
    record_codes(ledger, 1, 1);
    EXPECT_EQ(mode_of(fs::path(path_).parent_path().string()), 0700u);
    for (const char* companion : {"", "-wal", "-shm", ".lock"})
        EXPECT_EQ(mode_of(path_ + companion), 0600u) << companion;
}

TEST_F(LedgerUpkeep, AFileAnEarlierVersionLeftReadableToAllIsNarrowed) {
    { open()->record(receipt("1.00", "old")); }
    ::chmod(path_.c_str(), 0644);
    auto ledger = open();
    record_codes(*ledger, 1, 1);
    EXPECT_EQ(mode_of(path_), 0600u);
    EXPECT_EQ(mode_of(path_ + "-wal"), 0600u);

    // Another program's database keeps its mode as it keeps its contents.
    const std::string foreign = (folder_ / "orders.sqlite3").string();
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE orders (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::chmod(foreign.c_str(), 0644);
    Ledger refused({foreign, {}, {}}, clock_, zone_);
    EXPECT_NE(refused.problem(), "");
    EXPECT_EQ(mode_of(foreign), 0644u);
}

TEST_F(LedgerUpkeep, AfterACleanEndTheFileAloneHoldsEveryReceipt) {
    auto ledger = open();
    record_codes(*ledger, 1, 300);
    // close() moves what the journal holds into the main file, and the ledger object stays usable.
    const auto closed = ledger->close();
    EXPECT_TRUE(closed.ok()) << closed.error();
    // The process ends without tearing the ledger down, as the program does.
    const std::string copy = (folder_ / "copy.sqlite3").string();
    // Only the main file is copied, so a receipt left in the journal would be absent from the
    // copy.
    fs::copy_file(path_, copy);
    EXPECT_EQ(codes_in(copy), numbered_codes(1, 300));
    // A receipt after the end (a worker still at it) opens the file again and is kept.
    record_codes(*ledger, 301, 301);
    EXPECT_EQ(codes_in(path_).size(), 301u);
}

TEST_F(LedgerUpkeep, ABackupCopiesTheLiveLedgerWithWhatOnlyItsJournalHolds) {
    auto ledger = open();
    record_codes(*ledger, 1, 20);
    // Makes sure the journal holds something; otherwise a plain copy of the main file might pass
    // as well.
    ASSERT_GT(fs::file_size(path_ + "-wal"), 0u);
    const std::string copy = (folder_ / "backup.sqlite3").string();
    const auto copied = backup_ledger(path_, copy);
    ASSERT_TRUE(copied.ok()) << copied.error();
    // The value is the number of receipts in the copy.
    EXPECT_EQ(copied.value(), 20);
    EXPECT_EQ(codes_in(copy), numbered_codes(1, 20));
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_FALSE(fs::exists(copy + "-wal"));
    record_codes(*ledger, 21, 21);  // the ledger goes on as before

    // Refused as targets are the ledger itself, its journal, and a path in a folder that doesn't
    // exist.
    for (const std::string& bad : {path_, path_ + "-wal", (folder_ / "none" / "x").string()}) {
        EXPECT_FALSE(backup_ledger(path_, bad).ok()) << bad;
    }
    EXPECT_FALSE(backup_ledger((folder_ / "missing.sqlite3").string(), copy + "2").ok());
    // Asking for a backup of a missing ledger must not create an empty one at its path.
    EXPECT_FALSE(fs::exists((folder_ / "missing.sqlite3")));
    EXPECT_EQ(codes_in(path_).size(), 21u);
}

// What happens to the file while the ledger has it open, and what the path names after.
struct FileChange {
    // Also the end of the test's name, and "replaced" makes the test prepare a backup beforehand.
    const char* name;
    // The direction differs: "moved" renames path to elsewhere, "replaced" renames elsewhere to
    // path, and "deleted" leaves elsewhere unused.
    void (*change)(const std::string& path, const std::string& elsewhere);
    // Compared only if that file exists after the change, which is so for "moved" alone.
    std::vector<std::string> codes_elsewhere;  // what the other name holds afterwards
};

const FileChange FILE_CHANGES[] = {
    {"moved",
     [](const std::string& path, const std::string& elsewhere) { fs::rename(path, elsewhere); },
     numbered_codes(1, 3)},
    {"deleted", [](const std::string& path, const std::string&) { fs::remove(path); }, {}},
    // A copy of an earlier state put in its place (a backup put back, say).
    {"replaced",
     [](const std::string& path, const std::string& elsewhere) { fs::rename(elsewhere, path); },
     {}},
};

class LedgerFileChange : public LedgerUpkeep, public ::testing::WithParamInterface<FileChange> {};

TEST_P(LedgerFileChange, IsNoticedBeforeTheNextWriteAndTheFileAtThePathGetsEveryReceipt) {
    const std::string elsewhere = (folder_ / "elsewhere.sqlite3").string();
    // Declared before the ledger that is given its address, so it is destroyed after it.
    Log log;
    ASSERT_TRUE(log.open(log_path()));
    auto ledger = open();
    ledger->set_log(&log);
    record_codes(*ledger, 1, 1);
    if (std::string(GetParam().name) == "replaced") {
        // Taken while only code1 is recorded, so the file put back later lacks code2 and code3.
        ASSERT_TRUE(backup_ledger(path_, elsewhere).ok());
    }
    record_codes(*ledger, 2, 3);

    GetParam().change(path_, elsewhere);
    // This one call has to notice the change, bring code1 to code3 into the file now at the path,
    // and then add code4 as number 4. In the "replaced" case code1 is there already and must not
    // appear twice.
    const RecordResult next = ledger->record(receipt("1.00", "code4"));
    EXPECT_EQ(next.status, RecordStatus::recorded);
    EXPECT_EQ(next.receipt.number, 4);
    EXPECT_EQ(ledger->problem(), "");
    // The change is reported as a notice and not as a problem, since nothing is left unsaved.
    EXPECT_EQ(ledger->notice(), moved_under_program_text(path_));
    EXPECT_EQ(codes_in(path_), numbered_codes(1, 4));
    if (fs::exists(elsewhere)) {
        EXPECT_EQ(codes_in(elsewhere), GetParam().codes_elsewhere);
    }
    EXPECT_EQ(ledger->record(receipt("1.00", "code2")).status, RecordStatus::duplicate);

    ledger.reset();
    EXPECT_EQ(numbers_of_today(), (std::vector<int>{1, 2, 3, 4}));
    const std::string logged = read_file(log_path());
    EXPECT_NE(logged.find("was moved, deleted or replaced while open"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("receipts of the moved file written into"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerFileChange, ::testing::ValuesIn(FILE_CHANGES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LedgerUpkeep, AFileSizeLimitIsAWriteErrorAndTheReceiptsAreWrittenOnceItIsLifted) {
    // The limit holds for the whole process, so it is set in a child. A failed expectation there
    // wouldn't reach the parent, so the child answers with its exit code.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which ends a process by default; once it is
        // ignored, the write fails with an error the ledger can handle.
        ignore_file_size_signal();
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // Only the soft limit is lowered, to 98304 bytes; with the hard limit left alone, the
        // child may raise it again.
        small.rlim_cur = 96 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        Ledger ledger(options(), clock_, zone_);
        int pending = 0;
        // 300 remarks of 600 bytes are 180000 bytes, well beyond the limit.
        const std::string remark(600, 'x');
        for (int i = 1; i <= 300; ++i)
            pending += ledger.record(receipt("1.00", "code" + std::to_string(i), remark)).status ==
                       RecordStatus::pending;
        // Read before the limit is lifted, while the trouble still stands.
        const bool told = ledger.problem() == size_limit_fault().why;
        ::setrlimit(RLIMIT_FSIZE, &before);
        const bool written = ledger.retry().ok() && ledger.pending_count() == 0;
        ::_exit(pending == 0 ? 10 : !told ? 11 : !written ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // 10 means that no receipt had to wait, 11 that the problem had another text, 12 that the
    // retry left something unwritten.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(codes_in(path_), numbered_codes(1, 300));
}

TEST_F(LedgerUpkeep, ASecondLedgerOnTheFileIsRefusedAndKeepsItsReceiptsUntilTheFirstEnds) {
    auto first = std::make_unique<Ledger>(exclusive(), clock_, zone_);
    EXPECT_EQ(first->problem(), "");
    Log log;
    ASSERT_TRUE(log.open(log_path()));
    Ledger second(exclusive(), clock_, zone_);
    second.set_log(&log);
    // Both ledgers live in this process, so the holder named in the text is the test's own process
    // id.
    const Text refused =
        gbk("收款记录无法保存：另一个收款监控程序（进程 " + std::to_string(::getpid()) +
            "）正在使用此记录文件，本程序的收款暂存在内存中");
    EXPECT_EQ(second.problem(), refused);
    EXPECT_EQ(second.record(receipt("2.00", "second")).status, RecordStatus::pending);
    const auto span = second.begin_unwatched(UnwatchedCause::program_stopped, clock_.now);
    // Unlike a receipt, which is held in memory, a span that can't be written is returned as an
    // error.
    ASSERT_FALSE(span.ok());
    EXPECT_EQ(span.code(), LedgerError::held_elsewhere);
    EXPECT_EQ(span.error(), refused);
    EXPECT_EQ(first->record(receipt("1.00", "first")).status, RecordStatus::recorded);
    // Readers, the export and the backup, need no lock.
    EXPECT_EQ(open()->today_receipts().value().size(), 1u);
    EXPECT_FALSE(second.retry().ok());

    // Ending the first ledger frees the lock, and the next retry() of the second takes the file
    // over.
    first.reset();
    const auto written = second.retry();
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(), 1);
    EXPECT_EQ(second.problem(), "");
    // The second ledger got its receipt earlier but wrote it later, so it stands last.
    EXPECT_EQ(codes_in(path_), (std::vector<std::string>{"first", "second"}));
    const std::string logged = read_file(log_path());
    // The problem text is GBK and the log is UTF-8, so it is converted before the search.
    EXPECT_NE(logged.find(gbk_to_utf8(refused)), std::string::npos) << logged;
    EXPECT_NE(logged.find("receipt No. 1 of 2026-12-21 (2.00, second) held in memory, 1 in all"),
              std::string::npos);
    EXPECT_NE(logged.find("retry failed, 1 receipts still held in memory"), std::string::npos);
    EXPECT_NE(logged.find("retry: the 1 receipts held in memory are in the file now"),
              std::string::npos);
}

TEST_F(LedgerUpkeep, AFolderRemovedWithTheLedgerAndItsLockIsMadeAgainAndLockedAgain) {
    Ledger ledger(exclusive(), clock_, zone_);
    record_codes(ledger, 1, 2);
    fs::remove_all(fs::path(path_).parent_path());
    // The next record makes the folder, file and lock again and writes code1 and code2 back along
    // with code3.
    record_codes(ledger, 3, 3);
    EXPECT_EQ(codes_in(path_), numbered_codes(1, 3));
    EXPECT_EQ(mode_of(fs::path(path_).parent_path().string()), 0700u);
    Ledger second(exclusive(), clock_, zone_);
    // A lock held only on the removed file wouldn't stop a newcomer, so this refusal shows that
    // the new lock file is held.
    EXPECT_NE(second.problem().find(gbk("另一个收款监控程序")), Text::npos);
}

}  // namespace
}  // namespace lanhe
