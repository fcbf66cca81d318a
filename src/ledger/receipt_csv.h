#pragma once
// Receipts as a CSV file for a spreadsheet: UTF-8 with a byte-order mark (so that Excel reads
// the Chinese right), lines ended by CRLF, fields quoted as RFC 4180 has it. Columns:
// 日期 (business day), 时间 (local time of arrival), 金额, 留言, 对码, 账户 (the nickname).
#include <iosfwd>
#include <string>
#include <vector>

#include "ledger/ledger_receipt.h"
#include "text/outcome.h"

namespace lanhe {

// A field the payer or the service wrote that starts with = + - @ (or a tab or CR) would be
// run by a spreadsheet as a formula; it gets a leading apostrophe, and so does one that
// already starts with an apostrophe, so that a reader takes exactly one off to get it back.
std::string guarded_field(const std::string& utf8);

void write_receipts_csv(const std::vector<LedgerReceipt>& receipts, std::ostream& out);

// Writes the CSV to a regular file ("-": standard output); a FIFO or a device is refused
// without waiting for a reader. The error (GBK) says why; the caller names the file.
Outcome<std::size_t> export_receipts_csv(const std::vector<LedgerReceipt>& receipts,
                                         const std::string& file, std::ostream& standard_output);

}  // namespace lanhe
