#include "ledger/export_command.h"

#include <ostream>

#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

const char* const USAGE =
    "usage: lanhe-monitor --export FROM TO FILE (dates as YYYY-MM-DD, "
    "FILE - for standard output)";
const char* const USAGE_ZH =
    "用法：lanhe-monitor --export 起始日 截止日 文件（日期写作 YYYY-MM-DD，"
    "文件写 - 即输出到标准输出）";

// The shop reads Chinese, a helper English: each message says both (GBK).
Text both(const char* chinese_utf8, const std::string& english) {
    return gbk(chinese_utf8) + " / " + english;
}

}  // namespace

Outcome<ExportRequest> parse_export_arguments(const std::vector<std::string>& arguments) {
    using Result = Outcome<ExportRequest>;
    if (arguments.size() != 3) return Result::failure(gbk(USAGE_ZH) + " / " + USAGE);
    const auto from = parse_day(arguments[0]);
    if (!from.ok()) return Result::failure(both("起始日不是日期", "FROM: " + from.error()));
    const auto to = parse_day(arguments[1]);
    if (!to.ok()) return Result::failure(both("截止日不是日期", "TO: " + to.error()));
    if (std::chrono::sys_days(to.value()) < std::chrono::sys_days(from.value()))
        return Result::failure(
            both("起始日晚于截止日", "FROM " + arguments[0] + " comes after TO " + arguments[1]));
    if (arguments[2].empty())
        return Result::failure(both("没有给出文件", std::string("FILE is empty; ") + USAGE));
    return Result::success({from.value(), to.value(), arguments[2]});
}

int run_export(const ExportRequest& request, Ledger& ledger, std::ostream& out,
               std::ostream& errors) {
    const auto receipts = ledger.receipts_between(request.from, request.to);
    if (!receipts.ok()) {
        errors << gbk_to_utf8(receipts.error()) << "\n";
        return 1;
    }
    const auto periods = ledger.unwatched_between(request.from, request.to);
    if (!periods.ok()) {
        errors << gbk_to_utf8(periods.error()) << "\n";
        return 1;
    }
    const auto written =
        export_receipts_csv({receipts.value(), periods.value(), ledger.zone()}, request.file, out);
    if (!written.ok()) {
        errors << gbk_to_utf8(written.error()) << "\n";
        return 1;
    }
    if (request.file != "-")
        errors << "已写出 " << written.value() << " 笔收款到 " << request.file << " / "
               << written.value() << " receipts written to " << request.file << "\n";
    return 0;
}

}  // namespace lanhe
