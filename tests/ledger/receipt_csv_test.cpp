/*
 * Writes receipts and unwatched spans as CSV through the exporter, then checks the bytes and the
 * values read back. The fixture records thirteen receipts in a real ledger under a clock it moves
 * by hand, so numbers, days and arrival times are known beforehand. read_csv undoes the quoting,
 * the formula guard and the ="…" form, which lets a test compare values; checks of the guard
 * itself search the raw text instead. The last tests need no ledger and cover the offset's name
 * and the command's arguments.
 */
#include "ledger/receipt_csv.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "ledger/arrival_order.h"
#include "ledger/export_command.h"
#include "ledger_fixture.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A 交易单号 as the notices of the second layout carry it: 28 digits, more than a spreadsheet's
// number keeps.
const char* const ORDER_NUMBER = "4200001234202612211234567890";
// The tests address columns by position, so a change of order here also moves the indexes they
// use: 1 is the day, 2 the number, 4 the arrival, 5 the amount, 7 the match code.
const std::vector<std::string> TITLES = {
    "类别", "日期", "编号", "时间", "到账时间（本机时区 UTC+08:00）",
    "金额", "留言", "对码", "账户"};

// Reads CSV as RFC 4180 writes it, lines ended by CRLF, and takes the formula guard and the
// text form of a match code (="…") off.
Rows read_csv(const std::string& text) {
    Rows rows(1);
    std::string field;
    bool quoted = false;
    bool field_started = false;
    const auto end_field = [&] {
        // Only one apostrophe comes off: the remark 'quoted' is written as ''quoted' and must keep
        // its own. The guard goes before the ="…" form is looked for.
        if (!field.empty() && field.front() == '\'') field.erase(0, 1);
        // Two characters go in front and one behind: ="code0" has 8, and substr(2, 5) leaves
        // code0. The size check keeps a field of just =" from matching both ends and taking size()
        // - 3 below zero.
        if (field.size() >= 3 && field.starts_with("=\"") && field.ends_with("\""))
            field = field.substr(2, field.size() - 3);
        rows.back().push_back(field);
        field.clear();
        field_started = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"' && !field_started) {
            // A quote opens a quoted field only at its start. field_started stays true after the
            // closing quote, so an empty quoted field is not opened twice.
            quoted = field_started = true;
        } else if (c == ',') {
            end_field();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Reached only outside quotes, so the CRLF within a remark stays part of its field.
            end_field();
            rows.emplace_back();
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a bare LF outside quotes";
            field += c;
            field_started = true;
        }
    }
    // Each CRLF opens a new row, so text that ends properly leaves one empty row over, which is
    // dropped.
    EXPECT_TRUE(rows.back().empty()) << "the last line ends with CRLF";
    rows.pop_back();
    return rows;
}

std::string file_text(const std::string& path) {
    // Binary mode, as a text stream on Windows would turn CRLF into LF and hide the line ends
    // under test.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// kept_ holds the receipts as the ledger returned them, in order of arrival, and is what the
// exports are compared with. Twelve fall on 2026-12-21 and one on the 22nd.
class ReceiptExport : public LedgerFolder {
protected:
    void SetUp() override {
        ledger_ = open();
        for (const char* remark : {"谢谢老板", "a,b", "he said \"hi\"", "两行\r\n留言", "=1+2",
                                   "+86 138", "-5", "@王", "'quoted'", "", "\t制表"}) {
            // The clock starts at 15:30:00, so the arrivals are 15:31:01, 15:32:02, 15:33:03 and
            // so on, each different from the payment time in the notice.
            clock_.now += std::chrono::seconds(61);
            kept_.push_back(
                ledger_->record(receipt("12.50", "code" + std::to_string(kept_.size()), remark))
                    .receipt);
        }
        clock_.now += std::chrono::seconds(61);
        kept_.push_back(ledger_->record(receipt("0.01", ORDER_NUMBER, "小明")).receipt);
        clock_.now += std::chrono::hours(24);
        // The only receipt of the second day has an amount that is a formula and a match code with
        // a leading minus, so both columns need the guard.
        kept_.push_back(
            ledger_->record(receipt("=HYPERLINK(\"http://x\")", "-1766302200", "次日")).receipt);
    }

    std::unique_ptr<Ledger> ledger_;
    std::vector<LedgerReceipt> kept_;
};

TEST_F(ReceiptExport, ReadsBackExactlyAsUtf8WithBomAndCrlf) {
    const std::string file = (folder_ / "out.csv").string();
    const auto receipts = ledger_->receipts_between(day_of(2026, 12, 21), day_of(2026, 12, 22));
    ASSERT_TRUE(receipts.ok());
    // Stops here on a mismatch, since the loop below pairs rows and kept_ by index.
    ASSERT_EQ(receipts.value().size(), kept_.size());
    const std::vector<UnwatchedPeriod> none;
    const auto written = export_receipts_csv({receipts.value(), none, zone_}, file, std::cout);
    ASSERT_TRUE(written.ok()) << gbk_to_utf8(written.error());
    EXPECT_EQ(written.value(), kept_.size());

    const std::string text = file_text(file);
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    const Rows rows = read_csv(text.substr(3));
    ASSERT_EQ(rows.size(), kept_.size() + 1);
    EXPECT_EQ(rows[0], TITLES);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const LedgerReceipt& r = kept_[i];
        // Row 0 holds the titles, so receipt i is row i + 1. The ledger's texts are GBK and the
        // file is UTF-8, hence the conversions.
        EXPECT_EQ(rows[i + 1],
                  (std::vector<std::string>{
                      "收款", day_text(r.day), std::to_string(r.number), gbk_to_utf8(r.time_text),
                      day_text(r.day) + " " + r.clock_text, gbk_to_utf8(r.amount),
                      gbk_to_utf8(r.remark), gbk_to_utf8(r.match_code), "澜禾小店"}))
            << i;
    }
    // The time of payment the list shows, the arrival in local time beside it.
    EXPECT_EQ(rows[1][1], "2026-12-21");
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[1][3], "2026-12-21 15:30:00");
    EXPECT_EQ(rows[1][4], "2026-12-21 15:31:01");
    EXPECT_EQ(rows[12][7], ORDER_NUMBER);  // every digit, as text
    EXPECT_EQ(rows.back()[1], "2026-12-22");
    // Written so that a spreadsheet keeps the digits: ="…", quoted for the CSV.
    EXPECT_NE(text.find(std::string(",\"=\"\"") + ORDER_NUMBER + "\"\"\","), std::string::npos);
}

TEST_F(ReceiptExport, FormulasArePrefixedSoThatASpreadsheetShowsThemAsText) {
    std::ostringstream out;
    const std::vector<UnwatchedPeriod> none;
    // Searched as raw text, because read_csv would take off the very apostrophes looked for.
    write_receipts_csv({kept_, none, zone_}, out);
    const std::string text = out.str();
    for (const char* guarded : {",'=1+2,", ",'+86 138,", ",'-5,", ",'@王,", ",''quoted',",
                                ",\"'=HYPERLINK(\"\"http://x\"\")\",", ",'-1766302200,"})
        EXPECT_NE(text.find(guarded), std::string::npos) << guarded;
    EXPECT_NE(text.find(",谢谢老板,"), std::string::npos);
    EXPECT_NE(text.find("\"两行\r\n留言\""), std::string::npos);
}

TEST_F(ReceiptExport, TheCommandLineWritesTheRangeOrSaysWhatIsWrong) {
    const auto request = parse_export_arguments({"2026-12-22", "2026-12-22", "-"});
    ASSERT_TRUE(request.ok()) << request.error();
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(run_export(request.value(), *ledger_, out, errors), 0);
    const Rows rows = read_csv(out.str().substr(3));
    // The titles and the one receipt of the 22nd; substr(3) has taken off the byte order mark.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][5], "=HYPERLINK(\"http://x\")");

    const std::string file = (folder_ / "day.csv").string();
    EXPECT_EQ(run_export({day_of(2026, 12, 21), day_of(2026, 12, 21), file}, *ledger_, out, errors),
              0);
    // The titles and the twelve receipts of the 21st.
    EXPECT_EQ(read_csv(file_text(file).substr(3)).size(), 13u);
    EXPECT_NE(errors.str().find("12 receipts written to " + file), std::string::npos);

    // One path lies in a folder that does not exist, the other is itself a folder.
    for (const std::string& unwritable :
         {(folder_ / "no" / "such" / "folder.csv").string(), folder_.string()}) {
        // Emptied each time, so that a message from an earlier run cannot satisfy the search.
        errors.str("");
        EXPECT_EQ(run_export({day_of(2026, 12, 21), day_of(2026, 12, 21), unwritable}, *ledger_,
                             out, errors),
                  1);
        EXPECT_NE(errors.str().find("cannot write \"" + unwritable + "\""), std::string::npos)
            << errors.str();
    }
}

// The spans in which nothing watched are rows of their own kind, where they happened among the
// receipts, the open one saying so.
TEST_F(ReceiptExport, UnwatchedSpansAreRowsOfTheirOwn) {
    ASSERT_TRUE(
        ledger_->begin_unwatched(UnwatchedCause::session_lost, china_time(2026, 12, 21, 15, 33, 30))
            .ok());
    // The first span must be closed before the next begins, as the ledger keeps one open span at a
    // time.
    ASSERT_TRUE(ledger_->end_unwatched(china_time(2026, 12, 21, 15, 35)).ok());
    ASSERT_TRUE(
        ledger_->begin_unwatched(UnwatchedCause::program_ended, china_time(2026, 12, 22, 18, 0))
            .ok());
    std::ostringstream out;
    std::ostringstream errors;
    ASSERT_EQ(run_export({day_of(2026, 12, 21), day_of(2026, 12, 22), "-"}, *ledger_, out, errors),
              0)
        << errors.str();
    const Rows rows = read_csv(out.str().substr(3));
    // Thirteen receipts, two spans and the titles make 16 rows.
    ASSERT_EQ(rows.size(), kept_.size() + 3);
    EXPECT_EQ(rows[3][4], "2026-12-21 15:33:03");  // the third receipt, then the span
    EXPECT_EQ(rows[4],
              (std::vector<std::string>{"未监控", "2026-12-21", "", "", "2026-12-21 15:33:30", "",
                                        "掉线，至 2026-12-21 15:35:00", "", ""}));
    // The fourth receipt came at 15:34:04, inside the span: a span is placed by its start, not its
    // end.
    EXPECT_EQ(rows[5][0], "收款");
    EXPECT_EQ(rows.back(),
              (std::vector<std::string>{"未监控", "2026-12-22", "", "", "2026-12-22 18:00:00", "",
                                        "程序退出，仍未监控", "", ""}));
}

TEST(ArrivalZone, TheOffsetIsNamedAsUtcPlusOrMinus) {
    EXPECT_EQ(utc_offset_text(std::chrono::hours(8)), "UTC+08:00");
    EXPECT_EQ(utc_offset_text(std::chrono::seconds(0)), "UTC+00:00");
    // 210 minutes are 3 hours 30; the sign stands for the whole offset, so the result is neither
    // -04:30 nor -03:-30.
    EXPECT_EQ(utc_offset_text(-std::chrono::minutes(210)), "UTC-03:30");
}

TEST(ExportArguments, RefuseBadDatesAReversedRangeAndAMissingFile) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    for (const Case& c : {
             Case{{"2026-12-01", "2026-12-31"}, "usage: lanhe-monitor --export FROM TO FILE"},
             Case{{"2026-12-01", "2026-12-31", "a.csv", "b"}, "usage:"},
             Case{{"2026-12-1", "2026-12-31", "a.csv"},
                  "FROM: \"2026-12-1\" is not a date written YYYY-MM-DD"},
             Case{{"2026-12-01", "2026-02-30", "a.csv"},
                  "TO: \"2026-02-30\" is not a date of the calendar"},
             Case{{"2026-12-31", "2026-12-01", "a.csv"},
                  "FROM 2026-12-31 comes after TO 2026-12-01"},
             Case{{"2026-12-01", "2026-12-31", ""}, "FILE is empty"},
         }) {
        const auto parsed = parse_export_arguments(c.arguments);
        ASSERT_FALSE(parsed.ok()) << c.message;
        // Chinese for the shop, the English beside it.
        EXPECT_NE(parsed.error().find(gbk(" / ") + c.message), Text::npos) << parsed.error();
    }
    // FROM and TO may be the same day; only a FROM later than TO is refused.
    const auto one_day = parse_export_arguments({"2026-12-21", "2026-12-21", "out.csv"});
    ASSERT_TRUE(one_day.ok());
    EXPECT_EQ(one_day.value().file, "out.csv");
}

}  // namespace
}  // namespace lanhe
