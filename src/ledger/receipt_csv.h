#pragma once
// Receipts as a CSV file for a spreadsheet: UTF-8 with a byte-order mark (so that Excel reads
// the Chinese right), lines ended by CRLF, fields quoted as RFC 4180 has it. Columns:
// 类别 ("收款", or "未监控" for a span in which nothing watched), 日期 (business day), 编号
// (the list's number), 时间 (the time of payment, as the list shows it), 到账时间 (the local
// date and time of arrival; the title names the zone), 金额, 留言, 对码, 账户 (the nickname).
#include <iosfwd>
#include <string>
#include <vector>

#include "ledger/business_day.h"
#include "ledger/ledger_error.h"
#include "ledger/ledger_receipt.h"
#include "ledger/unwatched_period.h"

namespace lanhe {

// A field the payer or the service wrote that starts with = + - @ (or a tab or CR) would be
// run by a spreadsheet as a formula; it gets a leading apostrophe, and so does one that
// already starts with an apostrophe, so that a reader takes exactly one off to get it back.
std::string guarded_field(const std::string& utf8);
// A field from outside, guarded and quoted as the CSV needs it.
std::string csv_field(const std::string& utf8);

// A match code of digits alone (a time stamp, a 28-digit order number) as a spreadsheet keeps
// it, as text: ="4200000123…" (a number would lose its digits: 4.2E+27). Anything else as
// guarded_field has it. A formula of digits alone runs nothing.
std::string match_code_field(const std::string& utf8);

// Writes `content` to `file`, which must be a regular file or none yet: a FIFO or a device is
// opened without waiting (O_NONBLOCK) and refused, so that no reader that never comes blocks
// the export.
Done<LedgerError> write_regular_file(const std::string& file, const std::string& content);

// What one export holds: the receipts and the spans of the same days, and the zone that
// places their arrivals in local time.
struct CsvContent {
    const std::vector<LedgerReceipt>& receipts;
    const std::vector<UnwatchedPeriod>& periods;
    const LocalZone& zone;
};

void write_receipts_csv(const CsvContent& content, std::ostream& out);

// Writes the CSV to a regular file ("-": standard output); a FIFO or a device is refused
// without waiting for a reader. The count of receipts written, or an error (GBK) that says
// why; the caller names the file.
Outcome<std::size_t, LedgerError> export_receipts_csv(const CsvContent& content,
                                                      const std::string& file,
                                                      std::ostream& standard_output);

}  // namespace lanhe
