#pragma once
// The day's close (日结) drawn: its title, a bar chart of the receipts of each hour, the first
// and the last receipt and the spans in which nothing watched, one drawing for the window, the
// PNG beside the CSV, the PDF and the printer.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include "ledger/day_close.h"

namespace lanhe {

inline const QColor BAR_COLOUR(0x1a, 0x7f, 0x37);

// Draws `close` into `area` of `painter`.
void paint_day_close(QPainter& painter, const QRect& area, const DayClose& close);

// The chart's bar of `hour` when `close` is drawn into `area` (empty for an hour without
// receipts), so that a reader of the picture knows where to look.
QRect bar_of_hour(const QRect& area, const DayClose& close, int hour);

// The drawing as a PNG file of 960 x 600, and as a one-page A4 PDF; false when the file could
// not be written. Both need a Qt GUI application (the offscreen platform will do).
bool write_day_close_png(const DayClose& close, const QString& file);
bool write_day_close_pdf(const DayClose& close, const QString& file);

// Where the chart goes beside a report file: "日结.csv" → "日结.png", "report" → "report.png".
QString chart_file_beside(const QString& report_file);

}  // namespace lanhe
