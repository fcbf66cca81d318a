/*
 * Writes one day's close from the command line, taking the ledger's current day when the request
 * names none. The steps run in order and the first failure ends them with 1, so the chart is tried
 * only after the CSV is written. `out` receives nothing but CSV; messages go to `errors`, the one
 * for success included.
 */
#include "day_report_command.h"

#include <QFile>
#include <ostream>
#include <sstream>

#include "day_close_view.h"
#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {

int run_day_report(const DayReportRequest& request, Ledger& ledger, std::ostream& out,
                   std::ostream& errors) {
    const auto close = read_day_close(ledger, request.day.value_or(ledger.today()));
    if (!close.ok()) {
        errors << gbk_to_utf8(close.error()) << "\n";
        return 1;
    }
    if (request.file == "-") {
        write_day_close_csv(close.value(), out);
        // Output may sit in a buffer, so a failed write can show up only at the flush.
        return out.flush() ? 0 : 1;
    }
    std::ostringstream csv;
    write_day_close_csv(close.value(), csv);
    if (const auto written = write_regular_file(request.file, csv.str()); !written.ok()) {
        errors << "无法写入 / cannot write \"" << request.file
               << "\": " << gbk_to_utf8(written.error()) << "\n";
        return 1;
    }
    const QString chart = chart_file_beside(QFile::decodeName(request.file.c_str()));
    if (!write_day_close_png(close.value(), chart)) {
        errors << "无法写入 / cannot write \"" << QFile::encodeName(chart).toStdString() << "\"\n";
        return 1;
    }
    errors << day_close_title(close.value()) << "：已写出 / written to " << request.file << ", "
           << QFile::encodeName(chart).toStdString() << "\n";
    return 0;
}

}  // namespace lanhe
