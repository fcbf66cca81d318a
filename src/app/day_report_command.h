#pragma once
// `lanhe-monitor --day-report [DAY] FILE|-`: the day's close written as CSV, and its chart as a
// PNG beside the file, without a window (the chart is drawn on the offscreen platform).
#include <iosfwd>

#include "ledger/day_close.h"

namespace lanhe {

// Writes the close; the exit code: 0 when written, 1 when the ledger cannot be read or a file
// not written, with the reason on `errors` (UTF-8). Needs a Qt GUI application.
int run_day_report(const DayReportRequest& request, Ledger& ledger, std::ostream& out,
                   std::ostream& errors);

}  // namespace lanhe
