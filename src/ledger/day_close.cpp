/*
 * Sums one business day's receipts into a DayClose and writes it as CSV rows or a title line.
 * Reading asks the ledger for receipts and unwatched periods, stops at the first failure, and
 * gathers everything in one pass over the receipts. The writers work from the finished DayClose
 * alone and need no ledger. The command's arguments are parsed here as well.
 */
#include "ledger/day_close.h"

#include <cstdio>
#include <ostream>

#include "ledger/amount_fen.h"
#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// Takes the hour from the first two characters and gives -1 for anything else: "15:30:05" gives
// 15, while "29:00:00" passes the digit test but fails the limit of 24.
int hour_of(const LedgerReceipt& receipt) {
    const std::string& clock = receipt.clock_text;  // "15:30:05"
    if (clock.size() < 2 || clock[0] < '0' || clock[0] > '2' || clock[1] < '0' || clock[1] > '9')
        return -1;
    const int hour = (clock[0] - '0') * 10 + (clock[1] - '0');
    return hour < 24 ? hour : -1;
}

std::string field(const std::string& utf8) {
    const std::string guarded = guarded_field(utf8);
    // Quotes are added only where a comma, quote or line break requires them, with inner quotes
    // doubled: a"b is written as "a""b".
    if (guarded.find_first_of(",\"\r\n") == std::string::npos) return guarded;
    std::string out = "\"";
    for (const char c : guarded) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void row(std::ostream& out, const std::string& kind, const std::string& item,
         const std::string& value) {
    // The kind is written as it stands, so it must be a plain word without commas or quotes.
    out << kind << ',' << field(item) << ',' << field(value) << "\r\n";
}

void receipt_rows(std::ostream& out, const char* kind, const std::optional<LedgerReceipt>& r) {
    // A day without receipts has neither a first nor a last one, and its rows are left out.
    if (!r) return;
    row(out, kind, "时间", r->clock_text);
    row(out, kind, "金额", gbk_to_utf8(r->amount));
}

std::string yuan(std::int64_t fen) {
    return "￥" + fen_to_text(fen);
}

}  // namespace

Outcome<DayClose, LedgerError> read_day_close(Ledger& ledger, Day day) {
    const auto receipts = ledger.receipts_between(day, day);
    if (!receipts.ok()) return receipts.as_failure();
    const auto periods = ledger.unwatched_between(day, day);
    if (!periods.ok()) return periods.as_failure();
    DayClose close;
    close.day = day;
    close.unwatched = periods.value();
    for (const LedgerReceipt& receipt : receipts.value()) {
        ++close.count;
        // A receipt without a readable amount still counts as one receipt but adds nothing to the
        // total.
        close.fen += receipt.fen.value_or(0);
        // An unreadable clock text leaves the receipt out of the hours only, so the hourly counts
        // can add up to less than the day's count.
        if (const int hour = hour_of(receipt); hour >= 0) ++close.per_hour[std::size_t(hour)];
        // On equal arrival times the first keeps the earlier listed receipt and the last takes the
        // later listed one. A single receipt becomes both.
        if (!close.first || receipt.arrived < close.first->arrived) close.first = receipt;
        if (!close.last || receipt.arrived >= close.last->arrived) close.last = receipt;
    }
    return Outcome<DayClose, LedgerError>::success(std::move(close));
}

void write_day_close_csv(const DayClose& close, std::ostream& out) {
    out << "\xEF\xBB\xBF"
        << "类别,项目,值\r\n";
    row(out, "合计", "日期", day_text(close.day));
    row(out, "合计", "笔数", std::to_string(close.count));
    row(out, "合计", "金额", fen_to_text(close.fen));
    receipt_rows(out, "首笔", close.first);
    receipt_rows(out, "末笔", close.last);
    for (int hour = 0; hour < 24; ++hour) {
        char span[16];
        // The modulo closes the last span at midnight: "23:00-00:00".
        std::snprintf(span, sizeof span, "%02d:00-%02d:00", hour, (hour + 1) % 24);
        row(out, "每小时", span, std::to_string(close.per_hour[std::size_t(hour)]));
    }
    // A period without an end is still open and is written as lasting until now.
    for (const UnwatchedPeriod& period : close.unwatched)
        row(out, "未监控",
            period.start_clock + "–" + (period.end ? period.end_clock : std::string("至今")),
            gbk_to_utf8(period.cause_text));
}

std::string day_close_title(const DayClose& close) {
    return day_text(close.day) + " 日结：" + std::to_string(close.count) + " 笔，共计 " +
           yuan(close.fen);
}

Outcome<DayReportRequest, LedgerError> parse_day_report_arguments(
    const std::vector<std::string>& arguments) {
    using Result = Outcome<DayReportRequest, LedgerError>;
    constexpr LedgerError BAD = LedgerError::bad_arguments;
    const char* const usage =
        "用法：lanhe-monitor --day-report [营业日] 文件（营业日写作 YYYY-MM-DD，省略即今天；"
        "文件写 - 即输出到标准输出） / usage: lanhe-monitor --day-report [DAY] FILE (DAY as "
        "YYYY-MM-DD, today when left out; FILE - for standard output)";
    if (arguments.empty() || arguments.size() > 2) return Result::failure(BAD, gbk(usage));
    DayReportRequest request;
    // With two arguments the day comes first; a single argument is taken as the file, and the day
    // stays unset for the caller to fill in.
    if (arguments.size() == 2) {
        const auto day = parse_day(arguments[0]);
        if (!day.ok()) return Result::failure(BAD, gbk("营业日不是日期 / DAY: ") + day.error());
        request.day = day.value();
    }
    // The file is the last argument in both forms; "-" is passed on unchanged.
    request.file = arguments.back();
    if (request.file.empty()) return Result::failure(BAD, gbk(usage));
    return Result::success(std::move(request));
}

}  // namespace lanhe
