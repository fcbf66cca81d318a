/*
 * Turns three command-line arguments into an export request and carries it out, with refused
 * arguments explained in Chinese and English. Parsing is separate from running:
 * parse_export_arguments touches no ledger, and run_export does not check the request's days
 * again. Messages are composed as UTF-8, pass through GBK where they travel as Text, and return to
 * UTF-8 on the error stream.
 */
#include "ledger/export_command.h"

#include <cstdio>
#include <ostream>

#include "ledger/receipt_csv.h"
#include "text/encoding.h"
#include "text/utf8_start.h"

namespace lanhe {
namespace {

// An argument as a message may quote it: UTF-8 kept, any other byte written \xNN.
std::string shown(std::string_view argument) {
    std::string text;
    while (!argument.empty()) {
        const auto lead = static_cast<unsigned char>(argument.front());
        const Utf8Start start = utf8_start(argument);
        std::size_t kept = lead < 0x80 ? 1 : 0;
        // A multi-byte sequence is kept whole or not at all. When it is not, one byte is escaped
        // and the scan resumes at the next, so a cut-off sequence does not swallow the characters
        // after it.
        if (start.length > 1 && start.valid == start.length) kept = start.length;
        if (kept > 0) {
            text += argument.substr(0, kept);
            argument.remove_prefix(kept);
            continue;
        }
        // Room for four characters and the terminating zero: byte FF becomes \xFF.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
        text += escaped;
        argument.remove_prefix(1);
    }
    return text;
}

// Full-width digits and hyphens (０-９, －), as a Chinese input method types them.
bool has_full_width(std::string_view text) {
    // In UTF-8 ０ to ９ are EF BC 90 to EF BC 99 and － is EF BC 8D: two bytes find a candidate, the
    // third decides. Text that ends after the two is no match.
    for (std::size_t at = text.find("\xEF\xBC"); at != std::string_view::npos;
         at = text.find("\xEF\xBC", at + 1)) {
        const auto third = static_cast<unsigned char>(at + 2 < text.size() ? text[at + 2] : 0);
        if ((third >= 0x90 && third <= 0x99) || third == 0x8D) return true;
    }
    return false;
}

Outcome<Day, LedgerError> day_argument(const std::string& argument) {
    const auto day = parse_day(argument);
    if (day.ok()) return day;
    // Raw bytes in the parser's error are escaped first, so that the conversion to GBK starts from
    // valid UTF-8.
    std::string error = shown(day.error());
    if (has_full_width(argument)) error += " (digits and \"-\" as 0-9 and -, not full-width)";
    return Outcome<Day, LedgerError>::failure(LedgerError::not_a_day, utf8_to_gbk(error));
}

const char* const USAGE =
    "usage: lanhe-monitor --export FROM TO FILE (dates as YYYY-MM-DD, "
    "FILE - for standard output)";
const char* const USAGE_ZH =
    "用法：lanhe-monitor --export 起始日 截止日 文件（日期写作 YYYY-MM-DD，"
    "文件写 - 即输出到标准输出）";

// The shop reads Chinese, a helper English: each message says both (GBK).
Text both(const char* chinese, const std::string& english) {
    return utf8_to_gbk(chinese + (" / " + english));
}

}  // namespace

Outcome<ExportRequest, LedgerError> parse_export_arguments(
    const std::vector<std::string>& arguments) {
    using Result = Outcome<ExportRequest, LedgerError>;
    constexpr LedgerError BAD = LedgerError::bad_arguments;
    if (arguments.size() != 3) return Result::failure(BAD, both(USAGE_ZH, USAGE));
    const auto from = day_argument(arguments[0]);
    // The day's error is already GBK, so it is added after both() has converted its own part;
    // passed into both() it would be converted twice.
    if (!from.ok()) return Result::failure(BAD, both("起始日不是日期", "FROM: ") + from.error());
    const auto to = day_argument(arguments[1]);
    if (!to.ok()) return Result::failure(BAD, both("截止日不是日期", "TO: ") + to.error());
    // The same day twice is accepted and means that one day, since both ends are included.
    if (std::chrono::sys_days(to.value()) < std::chrono::sys_days(from.value()))
        return Result::failure(
            BAD, both("起始日晚于截止日",
                      "FROM " + shown(arguments[0]) + " comes after TO " + shown(arguments[1])));
    if (arguments[2].empty())
        return Result::failure(BAD, both("没有给出文件", std::string("FILE is empty; ") + USAGE));
    return Result::success({from.value(), to.value(), arguments[2]});
}

int run_export(const ExportRequest& request, Ledger& ledger, std::ostream& out,
               std::ostream& errors) {
    // Both reads come before the CSV is begun, so a ledger that cannot be read leaves the target
    // file untouched.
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
        errors << "cannot write \"" << shown(request.file) << "\": " << gbk_to_utf8(written.error())
               << "\n";
        return 1;
    }
    // The count goes to `errors`, which leaves `out` to the CSV; with "-" a success is silent.
    if (request.file != "-")
        errors << "已写出 " << written.value() << " 笔收款到 " << shown(request.file) << " / "
               << written.value() << " receipts written to " << shown(request.file) << "\n";
    return 0;
}

}  // namespace lanhe
