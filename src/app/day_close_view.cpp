/*
 * Draws a day's close into a given rectangle and writes the same drawing to a PNG or PDF. All
 * positions and font sizes are shares of that rectangle: the title takes the top tenth, the chart
 * the next six, and the text lines start at 73 parts of 100. paint_day_close draws them in that
 * order and leaves the chart to paint_bars, which asks bar_of_hour for each bar. Those two work
 * out slot and label height by the same formulas, so a change in one has to be made in the other.
 */
#include "day_close_view.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>

#include "gbk_text.h"

namespace lanhe {
namespace {

constexpr int TITLE_SHARE = 10;  // parts of 100 of the height
constexpr int CHART_SHARE = 60;

// Leaves a twentieth of the width free on either side. An area of 960 x 600 at the origin gives
// left 48, top 60, width 864 and height 360.
QRect chart_area(const QRect& area) {
    const int top = area.top() + area.height() * TITLE_SHARE / 100;
    return QRect(area.left() + area.width() / 20, top, area.width() * 18 / 20,
                 area.height() * CHART_SHARE / 100);
}

// At least 1, so that it can be divided by even on a day without receipts.
int busiest(const DayClose& close) {
    return std::max(1, *std::max_element(close.per_hour.begin(), close.per_hour.end()));
}

QString receipt_line(const char* what, const std::optional<LedgerReceipt>& receipt) {
    if (!receipt) return QString::fromUtf8(what) + QStringLiteral("：无");
    return QString::fromUtf8(what) + QStringLiteral("：") +
           QString::fromLatin1(receipt->clock_text) + QStringLiteral("  ￥") +
           qstring_from_text(receipt->amount);
}

// A period without an end is still running and reads "至今" in place of a clock time.
QString span_line(const UnwatchedPeriod& period) {
    return QStringLiteral("未监控 ") + QString::fromLatin1(period.start_clock) +
           QStringLiteral("–") +
           (period.end ? QString::fromLatin1(period.end_clock) : QStringLiteral("至今")) +
           QStringLiteral(" ") + qstring_from_text(period.cause_text);
}

void paint_bars(QPainter& painter, const QRect& area, const DayClose& close) {
    const QRect chart = chart_area(area);
    const int label_height = std::max(10, chart.height() / 12);
    // Derived from the painter's current font, which is the bold title font at this point, so the
    // chart's figures are bold as well.
    QFont small = painter.font();
    small.setPixelSize(std::max(8, label_height * 3 / 4));
    painter.setFont(small);
    painter.setPen(Qt::black);
    painter.drawLine(chart.bottomLeft() - QPoint(0, label_height),
                     chart.bottomRight() - QPoint(0, label_height));
    const int slot = chart.width() / 24;
    for (int hour = 0; hour < 24; ++hour) {
        const QRect bar = bar_of_hour(area, close, hour);
        if (!bar.isEmpty()) {
            painter.fillRect(bar, BAR_COLOUR);
            // The count's box reaches half a slot past the bar on both sides, which leaves room
            // for numbers wider than the bar.
            painter.drawText(QRect(bar.left() - slot / 2, bar.top() - label_height,
                                   bar.width() + slot, label_height),
                             Qt::AlignCenter, QString::number(close.per_hour[std::size_t(hour)]));
        }
        // Drawn for hours without receipts too, so the axis is complete while their count and bar
        // are left out.
        painter.drawText(
            QRect(chart.left() + hour * slot, chart.bottom() - label_height, slot, label_height),
            Qt::AlignCenter, QString::number(hour));
    }
}

}  // namespace

// `hour` must be 0 to 23. In a 960 x 600 area the slot is 36, the label height 30 and the room
// 300. With 2 receipts at hour 9 and 8 in the busiest hour, the bar is 300 * 2 / 8 = 75 high and
// 21 wide, with its left edge at 48 + 324 + 7 = 379 and its top at 419 - 30 - 75 = 314.
QRect bar_of_hour(const QRect& area, const DayClose& close, int hour) {
    const int count = close.per_hour[std::size_t(hour)];
    if (count == 0) return {};
    const QRect chart = chart_area(area);
    const int label_height = std::max(10, chart.height() / 12);
    const int slot = chart.width() / 24;
    const int room = chart.height() - 2 * label_height;  // a count above, the hour under
    // One receipt beside an hour of 400 would round down to 0 pixels; the minimum of 1 keeps it
    // visible.
    const int height = std::max(1, room * count / busiest(close));
    return QRect(chart.left() + hour * slot + slot / 5, chart.bottom() - label_height - height,
                 slot * 3 / 5, height);
}

void paint_day_close(QPainter& painter, const QRect& area, const DayClose& close) {
    // Pen and font change several times below; saving and restoring hands the painter back as the
    // caller had it.
    painter.save();
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    QFont title = painter.font();
    title.setPixelSize(std::max(10, area.height() * TITLE_SHARE / 100 / 2));
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(
        QRect(area.left(), area.top(), area.width(), area.height() * TITLE_SHARE / 100),
        Qt::AlignCenter, QString::fromStdString(day_close_title(close)));
    paint_bars(painter, area, close);
    QFont text = painter.font();
    // paint_bars leaves its bold font on the painter, so bold is switched off again here.
    text.setBold(false);
    text.setPixelSize(std::max(8, area.height() / 30));
    painter.setFont(text);
    QStringList lines{receipt_line("首笔", close.first) + QStringLiteral("    ") +
                      receipt_line("末笔", close.last)};
    if (close.unwatched.empty()) lines << QStringLiteral("全天没有未监控的时段");
    for (const UnwatchedPeriod& period : close.unwatched) lines << span_line(period);
    // The extra 3 parts are the gap under the chart: with a height of 600 the chart takes 60 to
    // 419 and the text starts at 438.
    const int top = area.top() + area.height() * (TITLE_SHARE + CHART_SHARE + 3) / 100;
    painter.drawText(
        QRect(area.left() + area.width() / 20, top, area.width() * 18 / 20, area.bottom() - top),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.join('\n'));
    painter.restore();
}

bool write_day_close_png(const DayClose& close, const QString& file) {
    QImage image(960, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    paint_day_close(painter, image.rect(), close);
    // The image starts with undefined pixels, which the white fill covers, and painting has to be
    // finished before it is saved.
    painter.end();
    return image.save(file, "PNG");
}

bool write_day_close_pdf(const DayClose& close, const QString& file) {
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setTitle(QString::fromStdString(day_close_title(close)));
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    // Full page width at 5 / 8 of it in height, the proportion of the 960 x 600 picture; the rest
    // of the page stays blank.
    const QRect page(0, 0, pdf.width(), pdf.width() * 5 / 8);
    paint_day_close(painter, page, close);
    return painter.end();
}

QString chart_file_beside(const QString& report_file) {
    const QFileInfo info(report_file);
    // Only the last suffix is replaced: "a.b.csv" gives "a.b.png".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".png"));
}

}  // namespace lanhe
