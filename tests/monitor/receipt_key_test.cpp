// The duplicate key: payments in one second told apart, the same notice sent again kept once,
// two accounts on one ledger kept apart, and the keys of a file from before migrated.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>

#include "monitor/receipt_rows.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/first_ledger_schema.h"
#include "support/receipt_texts.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

using testing::first_layout_notice;
using testing::second_layout_notice;

// The last field is the uin. A later sign-in below changes the first field and keeps the uin, and
// the receipts must still be known.
const ReceiptAccount SHOP{"@shop", "shop", "2100000001"};

// Gives back add_receipt_row's answer: true for a receipt newly listed, false for one already
// kept. The announcer is left empty, since only the listing matters here.
bool add(ReceiptRows& rows, testing::FakeWindow& window, const Text& content) {
    return add_receipt_row(parse_receipt(content), rows, window, {});
}

TEST(ReceiptKey, PaymentsInOneSecondAreToldApartAndANoticeSentAgainIsKeptOnce) {
    struct Case {
        const char* what;
        Text content;
        bool listed;
    };
    // The same running total goes into all four stamped notices, so it cannot be what tells them
    // apart: that is left to the payer's openid and the amount.
    const std::string total = "今日第1笔收款，共计￥8.00";
    const Case cases[] = {
        {"first payer", first_layout_notice("8.00", "1766302200", "", total, "oPayerA"), true},
        {"second payer, same second and amount",
         first_layout_notice("8.00", "1766302200", "", total, "oPayerB"), true},
        {"first payer again, another amount",
         first_layout_notice("3.00", "1766302200", "", total, "oPayerA"), true},
        {"the first notice sent again",
         first_layout_notice("8.00", "1766302200", "", total, "oPayerA"), false},
        {"an order", second_layout_notice("5.00", "4200000001", "c"), true},
        {"the order sent again", second_layout_notice("5.00", "4200000001", "c"), false},
        {"without either", gbk("收款金额：￥6.00<br/>无单号"), true},
        {"the same without either", gbk("收款金额：￥6.00<br/>无单号"), false},
    };
    testing::FakeClock clock;
    testing::TempLedger ledger(clock);
    testing::FakeWindow window;
    ReceiptRows rows(*ledger, clock, SHOP);
    // The order of the cases counts, for each one expected to be refused repeats one above it.
    for (const Case& c : cases) EXPECT_EQ(add(rows, window, c.content), c.listed) << c.what;
    // Eight cases less three repeats leave five.
    EXPECT_EQ(rows.today().count, 5);

    // A later sign-in of the same account (a new web user name) still knows them all.
    const auto next_process = ledger.open();
    testing::FakeWindow next_window;
    // A new ReceiptRows on a second opening of the ledger has listed nothing itself, so it can
    // refuse the cases only by what the ledger holds.
    ReceiptRows later(*next_process, clock, {"@later", "shop", SHOP.uin});
    for (const Case& c : cases) EXPECT_FALSE(add(later, next_window, c.content)) << c.what;
}

TEST(ReceiptKey, TwoAccountsOnOneLedgerKeepTheirOwnReceipts) {
    testing::FakeClock clock;
    testing::TempLedger ledger(clock);
    testing::FakeWindow window;
    ReceiptRows first(*ledger, clock, SHOP);
    ReceiptRows second(*ledger, clock, {"@other", "other", "2100000002"});
    // Both accounts get the very same bytes, so only the account can keep the two receipts apart.
    // The second refusal shows that the other account's receipt was kept as well.
    const Text notice = first_layout_notice("8.00", "1766302200", "");
    EXPECT_TRUE(add(first, window, notice));
    EXPECT_TRUE(add(second, window, notice));
    EXPECT_FALSE(add(second, window, notice));
}

// A file written before keys told payers apart, as that program left it: its keys are the
// match code, or the whole notice without one.
TEST(ReceiptKey, KeysOfAnOldFileAreMigratedAndItsNoticesSentAgainRecognised) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("lanhe-key-migration-" + std::to_string(::getpid()));
    // Rows left by an earlier run under the same process id would spoil the count of four at the
    // end.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "receipts.sqlite3").string();
    const Text plain = gbk("收款金额：￥6.00<br/>无单号");
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(testing::FIRST_LEDGER_SCHEMA);
        int number = 0;
        // One old key of each kind: a time stamp, an order number and a whole notice without a
        // code.
        for (const Text& key : {Text("1766302200"), Text("4200000001"), plain}) {
            SQLite::Statement row(db,
                                  "INSERT INTO receipts VALUES (NULL, ?, '2026-12-21', ?, '1.00',"
                                  " 100, '', '', '', 0, '15:30:00', '@old', 'shop')");
            // Pointer and size bind the key as a blob, byte for byte. SQLite never holds a text
            // equal to a blob, so the type matters as much as the bytes.
            row.bind(1, key.data(), static_cast<int>(key.size()));
            row.bind(2, ++number);
            row.exec();
        }
    }
    testing::FakeClock clock;
    const FixedZone zone(std::chrono::hours(8));
    {
        // Opening the old file is what migrates it. The block above has closed its own connection
        // by then, and this one closes the ledger before the file is read again.
        Ledger ledger({path, {}, {}}, clock, zone);
        ASSERT_EQ(ledger.problem(), "");
        testing::FakeWindow window;
        ReceiptRows rows(ledger, clock, SHOP);
        // The old row holds no openid, yet a notice that has one must still match it by its time
        // stamp.
        EXPECT_FALSE(add(rows, window, first_layout_notice("1.00", "1766302200", "a")));
        EXPECT_FALSE(add(rows, window, second_layout_notice("1.00", "4200000001", "b")));
        EXPECT_FALSE(add(rows, window, plain));
        // A stamp one second later matches no old key, so this receipt is new.
        EXPECT_TRUE(add(rows, window, first_layout_notice("1.00", "1766302201", "a")));
    }
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    // The migrated key is the old one behind the bytes 45 1F. Joining with || gives text, hence
    // the cast back to a blob.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM receipts WHERE dedup_key = CAST("
                            "X'451F' || '1766302200' AS BLOB)")
                  .getInt(),
              1);
    // Three old rows and the one new receipt; the three refused notices added nothing.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM receipts").getInt(), 4);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lanhe
