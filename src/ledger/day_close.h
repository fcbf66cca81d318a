#pragma once
// The day's close (日结): one business day's receipts summed up for the shop's books: the count
// and the total, the receipts of each hour of the local clock, the spans in which nothing
// watched, and the first and the last receipt. Written as CSV for a spreadsheet; the window
// and the command line draw its chart.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace lanhe {

struct DayClose {
    Day day{};
    int count = 0;
    std::int64_t fen = 0;            // receipts whose amount is no plain amount add nothing
    std::array<int, 24> per_hour{};  // by the local hour of arrival
    std::vector<UnwatchedPeriod> unwatched;
    std::optional<LedgerReceipt> first;
    std::optional<LedgerReceipt> last;
};

// The close of `day` from the ledger; the error when it cannot be read (GBK).
Outcome<DayClose, LedgerError> read_day_close(Ledger& ledger, Day day);

// The close as CSV (UTF-8 with a byte-order mark, CRLF, RFC 4180): columns 类别, 项目, 值; rows
// 合计 (笔数, 金额), 首笔 and 末笔 (时间, 金额), 每小时 (one per hour, "09:00-10:00"), 未监控
// (its span and cause).
void write_day_close_csv(const DayClose& close, std::ostream& out);

// "2026-12-21 日结：3 笔，共计 ￥37.51" (UTF-8).
std::string day_close_title(const DayClose& close);

// `lanhe-monitor --day-report [DAY] FILE`: the day (today when not given) and the file ("-":
// standard output); the error says what is wrong (GBK, Chinese with the English beside it).
struct DayReportRequest {
    std::optional<Day> day;
    std::string file;
};
Outcome<DayReportRequest, LedgerError> parse_day_report_arguments(
    const std::vector<std::string>& arguments);

}  // namespace lanhe
