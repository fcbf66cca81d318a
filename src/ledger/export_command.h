#pragma once
// `lanhe-monitor --export FROM TO FILE`: the receipts of the business days FROM to TO
// (YYYY-MM-DD, both included) written as CSV to FILE ("-": standard output), without a window.
#include <iosfwd>
#include <string>
#include <vector>

#include "ledger/business_day.h"
#include "ledger/ledger.h"

namespace lanhe {

struct ExportRequest {
    Day from;
    Day to;
    std::string file;  // file-system encoding; "-" for standard output
};

// The three arguments after "--export"; the error (UTF-8, whatever bytes the arguments held)
// says which is wrong and how to write it.
Outcome<ExportRequest, LedgerError> parse_export_arguments(
    const std::vector<std::string>& arguments);

// Exports; the exit code: 0 when written, 1 when the ledger cannot be read or the file not
// written (a FIFO or a device is refused, never waited on), with the reason on `errors`
// (UTF-8).
int run_export(const ExportRequest& request, Ledger& ledger, std::ostream& out,
               std::ostream& errors);

}  // namespace lanhe
