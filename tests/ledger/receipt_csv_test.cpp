#include "ledger/receipt_csv.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "ledger/export_command.h"
#include "ledger_fixture.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads CSV as RFC 4180 writes it, lines ended by CRLF, and takes the formula guard off.
Rows read_csv(const std::string& text) {
    Rows rows(1);
    std::string field;
    bool quoted = false;
    bool field_started = false;
    const auto end_field = [&] {
        if (!field.empty() && field.front() == '\'') field.erase(0, 1);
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
            quoted = field_started = true;
        } else if (c == ',') {
            end_field();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            end_field();
            rows.emplace_back();
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a bare LF outside quotes";
            field += c;
            field_started = true;
        }
    }
    EXPECT_TRUE(rows.back().empty()) << "the last line ends with CRLF";
    rows.pop_back();
    return rows;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ReceiptExport : public LedgerFolder {
protected:
    void SetUp() override {
        ledger_ = open();
        for (const char* remark : {"谢谢老板", "a,b", "he said \"hi\"", "两行\r\n留言", "=1+2",
                                   "+86 138", "-5", "@王", "'quoted'", "", "\t制表"}) {
            clock_.now += std::chrono::seconds(61);
            kept_.push_back(
                ledger_->record(receipt("12.50", "code" + std::to_string(kept_.size()), remark))
                    .receipt);
        }
        clock_.now += std::chrono::hours(24);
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
    ASSERT_EQ(receipts.value().size(), kept_.size());
    const auto written = export_receipts_csv(receipts.value(), file, std::cout);
    ASSERT_TRUE(written.ok()) << gbk_to_utf8(written.error());
    EXPECT_EQ(written.value(), kept_.size());

    const std::string text = file_text(file);
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    const Rows rows = read_csv(text.substr(3));
    ASSERT_EQ(rows.size(), kept_.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"日期", "时间", "金额", "留言", "对码", "账户"}));
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const LedgerReceipt& r = kept_[i];
        EXPECT_EQ(rows[i + 1], (std::vector<std::string>{
                                   day_text(r.day), r.clock_text, gbk_to_utf8(r.amount),
                                   gbk_to_utf8(r.remark), gbk_to_utf8(r.match_code), "澜禾小店"}))
            << i;
    }
    EXPECT_EQ(rows[1][0], "2026-12-21");
    EXPECT_EQ(rows[1][1], "15:31:01");
    EXPECT_EQ(rows.back()[0], "2026-12-22");
}

TEST_F(ReceiptExport, FormulasArePrefixedSoThatASpreadsheetShowsThemAsText) {
    std::ostringstream out;
    write_receipts_csv(kept_, out);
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
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], "=HYPERLINK(\"http://x\")");

    const std::string file = (folder_ / "day.csv").string();
    EXPECT_EQ(run_export({day_of(2026, 12, 21), day_of(2026, 12, 21), file}, *ledger_, out, errors),
              0);
    EXPECT_EQ(read_csv(file_text(file).substr(3)).size(), 12u);
    EXPECT_NE(errors.str().find("11 receipts written to " + file), std::string::npos);

    for (const std::string& unwritable :
         {(folder_ / "no" / "such" / "folder.csv").string(), folder_.string()}) {
        errors.str("");
        EXPECT_EQ(run_export({day_of(2026, 12, 21), day_of(2026, 12, 21), unwritable}, *ledger_,
                             out, errors),
                  1);
        EXPECT_NE(errors.str().find("cannot write \"" + unwritable + "\""), std::string::npos)
            << errors.str();
    }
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
        EXPECT_TRUE(parsed.error().starts_with(c.message)) << parsed.error();
    }
    const auto one_day = parse_export_arguments({"2026-12-21", "2026-12-21", "out.csv"});
    ASSERT_TRUE(one_day.ok());
    EXPECT_EQ(one_day.value().file, "out.csv");
}

}  // namespace
}  // namespace lanhe
