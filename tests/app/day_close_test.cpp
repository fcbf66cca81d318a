// The day's close on a real ledger: its totals, the chart (in the PNG beside the CSV, bars
// where the receipts were), the PDF, the print dialog, and the command line's --day-report.
#include "day_close_window.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "day_close_view.h"
#include "day_report_command.h"
#include "support/fake_clock.h"
#include "support/qt_application.h"
#include "support/temp_ledger.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

std::string file_text(const QString& file) {
    std::ifstream in(QFile::encodeName(file).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DayCloseTest : public ::testing::Test {
protected:
    // Receipts at 06:13:20 (two), 08:13:20 and 09:13:20 local time, and a span unwatched.
    void SetUp() override {
        take("12.50", "1");
        take("0.01", "2");
        clock.advance(2h);
        take("1,234.00", "3");
        ASSERT_TRUE(
            ledger->begin_unwatched(UnwatchedCause::session_lost, clock.system_now() + 10min).ok());
        ASSERT_TRUE(ledger->end_unwatched(clock.system_now() + 40min).ok());
        clock.advance(1h);
        take("抹零", "4");  // no plain amount: counted, adds nothing
    }
    void take(const std::string& amount, const std::string& code) {
        LedgerReceipt r;
        r.amount = gbk(amount);
        r.time_text = "2023-11-15";
        r.match_code = code;
        ReceiptKeyParts key;
        key.account = "1";
        key.order_number = code;
        r.key = receipt_key(key);
        r.arrived = clock.system_now();
        ASSERT_EQ(ledger->record(r).status, RecordStatus::recorded);
    }
    DayClose read() {
        const auto close = read_day_close(*ledger, ledger->today());
        EXPECT_TRUE(close.ok());
        return close.ok() ? close.value() : DayClose{};
    }

    QApplication& application = testing::qt_application();
    testing::FakeClock clock;  // 06:13:20 on 2023-11-15 in the shop
    testing::TempLedger ledger{clock};
    QTemporaryDir folder;
};

TEST_F(DayCloseTest, TheDaysTotalsHoursFirstAndLast) {
    const DayClose close = read();
    EXPECT_EQ(close.count, 4);
    EXPECT_EQ(close.fen, 124651);
    EXPECT_EQ(close.per_hour[6], 2);
    EXPECT_EQ(close.per_hour[8], 1);
    EXPECT_EQ(close.per_hour[9], 1);
    EXPECT_EQ(close.per_hour[7], 0);
    ASSERT_TRUE(close.first && close.last);
    EXPECT_EQ(close.first->amount, "12.50");
    EXPECT_EQ(close.last->match_code, "4");
    ASSERT_EQ(close.unwatched.size(), 1u);
    EXPECT_EQ(day_close_title(close), "2023-11-15 日结：4 笔，共计 ￥1246.51");

    std::ostringstream csv;
    write_day_close_csv(close, csv);
    for (const char* line :
         {"\xEF\xBB\xBF类别,项目,值\r\n", "合计,笔数,4\r\n", "合计,金额,1246.51\r\n",
          "首笔,时间,06:13:20\r\n", "末笔,金额,抹零\r\n", "每小时,06:00-07:00,2\r\n",
          "每小时,23:00-00:00,0\r\n", "未监控,08:23:20–08:53:20,掉线\r\n"})
        EXPECT_NE(csv.str().find(line), std::string::npos) << line;
}

// The CSV with its chart beside it: a bar over each busy hour, the busiest the tallest, none
// over an empty hour.
TEST_F(DayCloseTest, TheWindowExportsTheCsvWithTheChartBesideIt) {
    DayCloseWindow window(*ledger);
    window.open_day(QDate(2023, 11, 15));
    EXPECT_EQ(window.close().count, 4);
    const QString csv = folder.filePath(QStringLiteral("日结.csv"));
    ASSERT_TRUE(window.export_csv(csv));
    EXPECT_NE(file_text(csv).find("合计,笔数,4"), std::string::npos);
    const QImage chart(folder.filePath(QStringLiteral("日结.png")));
    ASSERT_FALSE(chart.isNull());
    const QRect area = chart.rect();
    const QRect six = bar_of_hour(area, window.close(), 6);
    const QRect eight = bar_of_hour(area, window.close(), 8);
    EXPECT_GT(six.height(), eight.height() * 3 / 2);
    EXPECT_EQ(QColor(chart.pixel(six.center())), BAR_COLOUR);
    EXPECT_EQ(QColor(chart.pixel(eight.center())), BAR_COLOUR);
    EXPECT_TRUE(bar_of_hour(area, window.close(), 7).isEmpty());
    window.hide();
}

TEST_F(DayCloseTest, ItPrintsThroughThePrintDialogAndAsPdf) {
    DayCloseWindow window(*ledger);
    window.open_day(QDate(2023, 11, 15));
    const QString pdf = folder.filePath(QStringLiteral("日结.pdf"));
    ASSERT_TRUE(window.export_pdf(pdf));
    EXPECT_EQ(file_text(pdf).rfind("%PDF", 0), 0u);

    // The desktop's print dialog comes up; printed to a file, the page holds the close.
    bool dialog_seen = false;
    QTimer::singleShot(0, [&dialog_seen] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialog_seen = true;
            dialog->reject();
        }
    });
    window.print_button().click();
    EXPECT_TRUE(dialog_seen);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = folder.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    window.print_to(printer);
    EXPECT_GT(file_text(printed).size(), 1000u);
    window.hide();
}

// `--day-report [DAY] FILE`: today or the day named, to a file with its chart, or to standard
// output; bad arguments say what is wrong.
TEST_F(DayCloseTest, TheCommandLineWritesTheReport) {
    const std::string file = (folder.path() + QStringLiteral("/report.csv")).toStdString();
    const auto request = parse_day_report_arguments({file});
    ASSERT_TRUE(request.ok());
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(run_day_report(request.value(), *ledger, out, errors), 0) << errors.str();
    EXPECT_NE(errors.str().find("2023-11-15 日结：4 笔"), std::string::npos);
    EXPECT_FALSE(QImage(folder.filePath(QStringLiteral("report.png"))).isNull());

    const auto yesterday = parse_day_report_arguments({"2023-11-14", "-"});
    ASSERT_TRUE(yesterday.ok());
    EXPECT_EQ(run_day_report(yesterday.value(), *ledger, out, errors), 0);
    EXPECT_NE(out.str().find("合计,笔数,0"), std::string::npos);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{}, {"2023-13-01", "x.csv"}, {"a", "b", "c"}, {""}})
        EXPECT_FALSE(parse_day_report_arguments(bad).ok()) << bad.size();
    // A folder, a FIFO or a device is refused, without waiting for a reader.
    const std::string fifo = (folder.path() + QStringLiteral("/pipe")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& refused : {folder.path().toStdString(), fifo, std::string("/dev/null")})
        EXPECT_EQ(run_day_report({std::nullopt, refused}, *ledger, out, errors), 1) << refused;
    EXPECT_NE(errors.str().find("only a regular file is written"), std::string::npos)
        << errors.str();
}

}  // namespace
}  // namespace lanhe
