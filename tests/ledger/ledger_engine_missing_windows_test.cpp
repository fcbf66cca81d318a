// The ledger on a Windows without winsqlite3.dll (before Windows 10, and under wine): the shop
// is told why nothing is saved, each receipt is kept in memory under its number and never
// taken twice, the log says each one is held, and the lock beside the file still keeps a
// second program off it.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ledger/sqlite_api.h"
#include "ledger_fixture.h"
#include "platform/log.h"

namespace lanhe {
namespace {

const char* const NO_ENGINE =
    "收款记录无法保存：无法打开记录文件（本机没有 SQLite 数据库引擎 winsqlite3.dll，需要 "
    "Windows 10 或更新的系统）";

class LedgerWithoutEngine : public LedgerFolder {
protected:
    void SetUp() override {
        if (load_sqlite_api().api) GTEST_SKIP() << "this system has winsqlite3.dll";
        std::filesystem::create_directories(folder_);
    }

    std::string log_text() const {
        std::ifstream in(folder_ / "lanhe.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(LedgerWithoutEngine, ReceiptsAreHeldInMemoryAndTheShopIsTold) {
    Log log;
    ASSERT_TRUE(log.open((folder_ / "lanhe.log").string()));
    auto ledger = open();
    ledger->set_log(&log);
    EXPECT_EQ(ledger->problem(), gbk(NO_ENGINE));

    const RecordResult first = ledger->record(receipt("1.00", "A1"));
    EXPECT_EQ(first.status, RecordStatus::pending);
    EXPECT_EQ(first.receipt.number, 1);
    EXPECT_EQ(first.error, gbk(NO_ENGINE));
    const auto reply = ledger->record_all({receipt("2.50", "A2"), receipt("1.00", "A1")});
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0].status, RecordStatus::pending);
    EXPECT_EQ(reply[0].receipt.number, 2);
    EXPECT_EQ(reply[1].status, RecordStatus::duplicate);
    EXPECT_TRUE(ledger->is_known("A2"));
    EXPECT_EQ(ledger->pending_count(), 2u);
    EXPECT_EQ(ledger->next_number(), 3);

    const auto retried = ledger->retry();
    ASSERT_FALSE(retried.ok());
    EXPECT_EQ(retried.error(), gbk(NO_ENGINE));
    EXPECT_EQ(ledger->pending_count(), 2u);

    const std::string told = log_text();
    EXPECT_NE(told.find(NO_ENGINE), std::string::npos) << told;
    EXPECT_NE(told.find("receipt No. 2 of 2026-12-21 (2.50, A2) held in memory, 2 in all"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("retry failed, 2 receipts still held in memory"), std::string::npos)
        << told;
}

TEST_F(LedgerWithoutEngine, TheLockStillKeepsASecondProgramOff) {
    LedgerOptions watching = options();
    watching.exclusive = true;
    Ledger first(watching, clock_, zone_);
    EXPECT_EQ(first.problem(), gbk(NO_ENGINE));
    EXPECT_TRUE(std::filesystem::exists(ledger_lock_path(path_)));

    Ledger second(watching, clock_, zone_);
    EXPECT_NE(second.problem().find(gbk("另一个收款监控程序")), std::string::npos);
    EXPECT_EQ(second.record(receipt("3.00", "B1")).status, RecordStatus::pending);
}

}  // namespace
}  // namespace lanhe
