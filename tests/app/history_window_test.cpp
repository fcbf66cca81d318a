// The history window on a real ledger file: a range of days with each day's count and sum,
// the export read back field for field, and a selected receipt spoken again.
#include "app/history_window.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ledger/business_day.h"
#include "support/fake_clock.h"
#include "support/qt_application.h"
#include "support/temp_ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

// RFC 4180 fields of a CRLF-ended file, quotes taken off.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    // Parsing starts with one row of one empty field, so rows.back().back() exists before the
    // first character is read. A comma adds a field to the last row, and a CRLF adds a row that
    // again holds one empty field.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first quote of a
            // pair would close the field. The text "a""b" in its quotes reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                rows.back().back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                rows.back().back() += c;
        } else if (c == '"') {
            // The opening quote is dropped, and from here commas and line ends are plain text
            // until the closing quote.
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Steps over the line feed; the loop's own increment then passes it. A lone CR or LF
            // is not a row end and stays in the field.
            ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // The CRLF at the end of the file has opened a row that nothing filled, and it goes: "a,b"
    // with its CRLF gives one row, not two. Empty text gives no rows, and a last row without a
    // CRLF is kept.
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

// Member order matters: the ledger is built on the clock, and the window on the ledger and on
// `replayed`, so the window is made last and destroyed first.
class HistoryWindowTest : public ::testing::Test {
protected:
    // A receipt arriving now, keyed by its match code.
    void take(const std::string& amount, const std::string& remark_utf8, const std::string& code) {
        LedgerReceipt r;
        r.amount = amount;
        // The same text for every receipt, however far the clock has moved. The day a receipt is
        // listed under follows `arrived` instead.
        r.time_text = "2023-11-15 06:00:00";
        r.remark = gbk(remark_utf8);
        r.match_code = code;
        r.key = code;
        r.arrived = clock.system_now();
        r.nickname = gbk("澜禾小店");
        ASSERT_EQ(ledger->record(r).status, RecordStatus::recorded);
    }

    QApplication& application = testing::qt_application();
    testing::FakeClock clock;  // starts at 06:13:20 on 2023-11-15 in the shop
    testing::TempLedger ledger{clock};
    std::vector<Text> replayed;
    // Stands in for the voice: each amount the window wants spoken again is collected here in
    // order.
    HistoryWindow window{*ledger, [this](const Text& amount) { replayed.push_back(amount); }};
};

TEST_F(HistoryWindowTest, ARangeShowsItsReceiptsAndEachDaysTotalAndExportsThemExactly) {
    // Two receipts fall on the 15th, one on the 16th and one on the 17th. Their remarks and
    // amounts hold a comma, quotes and a leading equals sign, the characters that a careless
    // export would spoil.
    take("12.50", "谢谢, 老板", "1700000000");
    take("0.01", "他说\"好\"", "4200000001");
    clock.advance(24h);
    take("1,234.00", "=SUM(A1)", "1700086400");
    clock.advance(24h);
    // One day past the end of the range, so it must be missing from the rows, the totals and the
    // export.
    take("9.99", "后一天", "1700172800");

    // Both end days belong to the range.
    window.show_range(QDate(2023, 11, 15), QDate(2023, 11, 16));
    const QTableWidget& receipts = window.receipts();
    ASSERT_EQ(receipts.rowCount(), 3);
    EXPECT_EQ(receipts.item(0, 0)->text(), "2023-11-15");
    EXPECT_EQ(receipts.item(1, 1)->text(), "2");
    EXPECT_EQ(receipts.item(1, 5)->text(), "他说\"好\"");
    // Numbers start again at 1 on each business day.
    EXPECT_EQ(receipts.item(2, 1)->text(), "1");
    EXPECT_EQ(receipts.item(2, 4)->text(), "1,234.00");
    const QTableWidget& totals = window.totals();
    ASSERT_EQ(totals.rowCount(), 2);
    EXPECT_EQ(totals.item(0, 1)->text(), "2");
    // 12.50 + 0.01. The sums are printed without a thousands separator, while the receipt's own
    // row keeps the amount as it came, "1,234.00".
    EXPECT_EQ(totals.item(0, 2)->text(), "￥12.51");
    EXPECT_EQ(totals.item(1, 2)->text(), "￥1234.00");
    // 12.51 + 1234.00; with the 9.99 of the 17th it would be 1256.50.
    EXPECT_EQ(window.status().text(), "共3笔，合计￥1246.51");

    const auto file = std::filesystem::path(ledger.path()).parent_path() / "导出.csv";
    ASSERT_TRUE(window.export_to(file.string()));
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The export begins with the UTF-8 byte order mark. It is cut off before parsing, or it would
    // stick to the first heading.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    const auto rows = csv_rows(text.substr(3));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"类别", "日期", "编号", "时间",
                                                 "到账时间（本机时区 UTC+08:00）", "金额", "留言",
                                                 "对码", "账户"}));
    // The two times differ on purpose: 06:00:00 is the receipt's own text and 06:13:20 is the
    // clock's time of arrival.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"收款", "2023-11-15", "1", "2023-11-15 06:00:00",
                                                 "2023-11-15 06:13:20", "12.50", "谢谢, 老板",
                                                 "=\"1700000000\"", "澜禾小店"}));
    EXPECT_EQ(rows[2][6], "他说\"好\"");
    EXPECT_EQ(rows[2][7], "=\"4200000001\"");  // kept as text by a spreadsheet
    // The comma inside the amount has to be quoted in the file, or this field would split and
    // shift the ones after it.
    EXPECT_EQ(rows[3][5], "1,234.00");
    EXPECT_EQ(rows[3][6], "'=SUM(A1)");  // never run by a spreadsheet
}

TEST_F(HistoryWindowTest, TodayOpensWithTodaysReceiptsAndAnUnwritableFileIsTold) {
    take("3.00", "今天", "1");
    window.open_today();
    // Today is the fake clock's date in the shop, not the date of the machine running the test.
    EXPECT_EQ(window.from_edit().date(), QDate(2023, 11, 15));
    EXPECT_EQ(window.receipts().rowCount(), 1);
    const auto folder = std::filesystem::path(ledger.path()).parent_path();
    EXPECT_FALSE(window.export_to(folder.string()));  // a folder, not a file
    EXPECT_FALSE(window.status().text().isEmpty());
    EXPECT_FALSE(window.status().text().startsWith("已导出"));
    // The message names the path that could not be written, so the user can tell which choice
    // failed.
    EXPECT_TRUE(
        window.status().text().startsWith("无法写入 " + QString::fromStdString(folder.string())))
        << window.status().text().toStdString();
    window.hide();
}

TEST_F(HistoryWindowTest, TheSelectedReceiptIsSpokenAgain) {
    take("6.60", "a", "1");
    take("7.70", "b", "2");
    window.show_range(QDate(2023, 11, 15), QDate(2023, 11, 15));
    // With no row selected there is nothing to say, and the call reports that with false.
    EXPECT_FALSE(window.replay_selected());
    window.receipts().selectRow(1);
    EXPECT_TRUE(window.replay_selected());
    EXPECT_EQ(replayed, std::vector<Text>{"7.70"});
}

TEST_F(HistoryWindowTest, UnwatchedTimeIsShownAmongTheReceiptsAndAddsNothingToTheTotals) {
    take("6.60", "a", "1");
    clock.advance(10min);  // 06:23:20
    // This span is closed 33 minutes later, so its row gives both ends: 06:23:20 to 06:56:20,
    // shown without seconds as 06:23–06:56.
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, clock.system_now()).ok());
    clock.advance(33min);
    ASSERT_TRUE(ledger->end_unwatched(clock.system_now()).ok());  // 06:56:20
    take("7.70", "b", "2");
    clock.advance(1h);
    // Begun at 07:56:20 and never ended, so its row shows only a beginning, "07:56起".
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::program_ended, clock.system_now()).ok());

    window.show_range(QDate(2023, 11, 15), QDate(2023, 11, 15));
    const QTableWidget& rows = window.receipts();
    // Two receipts and two spans in one list, ordered by time: 6.60, the lost session, 7.70, the
    // program's end.
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.item(0, 4)->text(), "6.60");
    EXPECT_EQ(rows.item(1, 0)->text(), "2023-11-15");
    EXPECT_EQ(rows.item(1, 3)->text(), "06:23:20");
    EXPECT_EQ(rows.item(1, 5)->text(), "未监控 06:23–06:56 掉线");
    EXPECT_NE(rows.item(1, 0)->background(), rows.item(0, 0)->background());
    EXPECT_EQ(rows.item(2, 4)->text(), "7.70");
    EXPECT_EQ(rows.item(3, 5)->text(), "未监控 07:56起 程序退出");
    // The cause is never cut off: its column is as wide as its text.
    const QFontMetrics metrics(rows.font());
    EXPECT_GE(rows.columnWidth(5), metrics.horizontalAdvance(rows.item(3, 5)->text()));
    // 6.60 + 7.70; the count is 2 although the table has four rows.
    EXPECT_EQ(window.status().text(), "共2笔，合计￥14.30");
    EXPECT_EQ(window.totals().item(0, 1)->text(), "2");

    // A span's row can be selected but has no amount to speak. `replayed` holding only 7.70 at the
    // end shows that this attempt said nothing.
    window.receipts().selectRow(1);
    EXPECT_FALSE(window.replay_selected());
    window.receipts().selectRow(2);
    EXPECT_TRUE(window.replay_selected());
    EXPECT_EQ(replayed, std::vector<Text>{"7.70"});
}

// 今天, 昨天 and 本月 show those business days at once.
TEST_F(HistoryWindowTest, QuickRangesChooseTodayYesterdayAndThisMonth) {
    take("1.00", "today", "1");
    // 本月 ends today, not on the month's last day. 今天 comes last because the row count after the
    // loop needs the range that holds the receipt.
    const struct {
        const char* button;
        QDate from;
        QDate to;
    } cases[] = {
        {"昨天", QDate(2023, 11, 14), QDate(2023, 11, 14)},
        {"本月", QDate(2023, 11, 1), QDate(2023, 11, 15)},
        {"今天", QDate(2023, 11, 15), QDate(2023, 11, 15)},
    };
    for (const auto& c : cases) {
        // Looks the button up by its object name, not by its label, so the window has to give
        // these buttons these names.
        auto* button = window.findChild<QPushButton*>(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        EXPECT_EQ(window.from_edit().date(), c.from) << c.button;
        EXPECT_EQ(window.to_edit().date(), c.to) << c.button;
    }
    EXPECT_EQ(window.receipts().rowCount(), 1);
}

// A till of a chain: "全部门店" shows the head office's figures as they come from the network,
// or why they did not; a till of no chain has no such choice.
TEST_F(HistoryWindowTest, AllShopsShowsTheHeadOfficesFiguresOrWhyNot) {
    // The fixture's window was given no chain report, so its choice has a single entry and stays
    // hidden.
    EXPECT_TRUE(window.scope().isHidden());
    EXPECT_EQ(window.scope().count(), 1);
    // Captured by reference, so the test can cut off the head office later without building
    // another window.
    bool reachable = true;
    HistoryWindow chain_window(*ledger, {}, [&reachable](Day from, Day to) {
        using Result = ChainReportOutcome;
        if (!reachable) return Result::failure(ChainError::server, gbk("总部数据库无法连接"));
        // Sums are whole hundredths: 1251 is shown as ￥12.51, and 1251 + 100 gives the status
        // line's ￥13.51 for 3 + 1 receipts.
        return Result::success(
            {{from, gbk("一号店"), gbk("收银1"), 3, 1251, 12, gbk("2023-11-15 06:10:00")},
             {to, gbk("二号店"), gbk("收银1"), 1, 100, 0, {}}});
    });
    chain_window.open_today();
    ASSERT_EQ(chain_window.scope().count(), 2);
    chain_window.scope().setCurrentIndex(1);
    // The figures arrive after the choice is made, so events have to run until the rows are there.
    ASSERT_TRUE(testing::process_events_until(
        [&] { return chain_window.chain_figures().rowCount() == 2; }));
    EXPECT_TRUE(chain_window.receipts().isHidden());
    const QTableWidget& rows = chain_window.chain_figures();
    EXPECT_EQ(rows.item(0, 1)->text(), "一号店");
    EXPECT_EQ(rows.item(0, 3)->text(), "3");
    EXPECT_EQ(rows.item(0, 4)->text(), "￥12.51");
    EXPECT_EQ(rows.item(0, 5)->text(), "12");
    EXPECT_EQ(rows.item(0, 6)->text(), "2023-11-15 06:10:00");
    EXPECT_EQ(chain_window.status().text(), "全部门店共4笔，合计￥13.51");
    const std::string file = ledger.path() + ".chain.csv";
    // The export follows the chosen scope: the same call now writes the shops' figures, a heading
    // and two rows, with the sum as a bare 12.51.
    ASSERT_TRUE(chain_window.export_to(file));
    std::ifstream in(file, std::ios::binary);
    const auto csv = csv_rows({std::istreambuf_iterator<char>(in), {}});
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1], (std::vector<std::string>{"2023-11-15", "一号店", "收银1", "3", "12.51", "12",
                                                "2023-11-15 06:10:00"}));

    reachable = false;
    // Asking for the same days again fetches anew, and the failure's own text becomes the status.
    chain_window.show_range(chain_window.from_edit().date(), chain_window.to_edit().date());
    ASSERT_TRUE(testing::process_events_until(
        [&] { return chain_window.status().text() == "总部数据库无法连接"; }));
    // Going back to the first entry brings the receipts' table back even after a failed fetch.
    chain_window.scope().setCurrentIndex(0);
    EXPECT_FALSE(chain_window.receipts().isHidden());
}

}  // namespace
}  // namespace lanhe
