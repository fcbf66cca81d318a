#include "day_report_command.h"

#include <QFile>
#include <fstream>
#include <ostream>

#include "day_close_view.h"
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
        return out.flush() ? 0 : 1;
    }
    std::ofstream file(request.file, std::ios::binary | std::ios::trunc);
    if (file) write_day_close_csv(close.value(), file);
    if (file) file.close();
    if (!file) {
        errors << "无法写入 / cannot write \"" << request.file << "\"\n";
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
