/*
 * Shows one day's close and sends it to a printer, a PDF or a CSV with its chart. open_day reads
 * the ledger once and puts the result into the chart widget, which holds the window's only copy.
 * Printing, both exports and the proposed file names take it from there through close(), so they
 * match what is on screen even if the ledger has changed since. Outcomes of reading and exporting
 * appear in the status line.
 */
#include "day_close_window.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <sstream>

#include "day_close_view.h"
#include "gbk_text.h"
#include "ledger/receipt_csv.h"
#include "shown_text.h"
#include "window_front.h"

namespace lanhe {
namespace {

Day day_of(QDate date) {
    return Day{std::chrono::year(date.year()), std::chrono::month(unsigned(date.month())),
               std::chrono::day(unsigned(date.day()))};
}

}  // namespace

void DayCloseChart::show_close(const DayClose& close) {
    // A copy, since open_day passes values that end with that call. update() only schedules the
    // repaint, which happens later in the event loop.
    close_ = close;
    update();
}

void DayCloseChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Laid out afresh from the current size at each paint, so resizing needs no handling of its
    // own.
    paint_day_close(painter, rect(), close_);
}

DayCloseWindow::DayCloseWindow(Ledger& ledger)
    : QWidget(nullptr, Qt::Window),
      ledger_(ledger),
      chart_(new DayCloseChart(this)),
      status_(new QLabel(this)),
      print_button_(new QPushButton(QStringLiteral("打印…"), this)) {
    setObjectName(QStringLiteral("日结"));
    setWindowTitle(QStringLiteral("日结"));
    resize(800, 560);
    // At 480 wide the chart still has 432 / 24 = 18 pixels per hour, enough for bars 10 wide.
    chart_->setMinimumSize(480, 300);
    auto* pdf_button = new QPushButton(QStringLiteral("导出PDF…"), this);
    auto* csv_button = new QPushButton(QStringLiteral("导出CSV…"), this);
    auto* actions = new QHBoxLayout;
    actions->addWidget(status_, 1);
    actions->addWidget(print_button_);
    actions->addWidget(pdf_button);
    actions->addWidget(csv_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addLayout(actions);
    connect(print_button_, &QPushButton::clicked, this, &DayCloseWindow::choose_print);
    // Both export buttons share choose_file and differ in the title, the suffix and the member
    // function that writes.
    connect(pdf_button, &QPushButton::clicked, this, [this] {
        choose_file(QStringLiteral("导出日结PDF"), QStringLiteral("pdf"),
                    &DayCloseWindow::export_pdf);
    });
    connect(csv_button, &QPushButton::clicked, this, [this] {
        choose_file(QStringLiteral("导出日结CSV"), QStringLiteral("csv"),
                    &DayCloseWindow::export_csv);
    });
}

void DayCloseWindow::open_day(QDate day) {
    const auto close = read_day_close(ledger_, day_of(day));
    if (close.ok()) {
        chart_->show_close(close.value());
        show_text(*status_, QString::fromStdString(day_close_title(close.value())));
    } else {
        // Replaces the figures of the day shown before, which would otherwise stand beside the
        // error. The day is set so that the title and the proposed file names still fit the date
        // asked for.
        DayClose empty;
        empty.day = day_of(day);
        chart_->show_close(empty);
        show_text(*status_, qstring_from_text(close.error()));
    }
    bring_to_front(*this);
}

void DayCloseWindow::print_to(QPrinter& printer) const {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The page in the printer's own pixels. The drawing takes its full width and 5 / 8 of that in
    // height, as in the PDF.
    const QRect page = painter.viewport();
    paint_day_close(painter, QRect(page.topLeft(), QSize(page.width(), page.width() * 5 / 8)),
                    close());
    painter.end();
}

void DayCloseWindow::choose_print() {
    QPrinter printer;
    printer.setDocName(QString::fromStdString(day_close_title(close())));
    // The dialog stores the user's choices in `printer` itself, so the same object must go on to
    // print_to.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) print_to(printer);
}

// `write` runs only when a file was chosen, and folder_ learns of the choice only when `write`
// succeeded; a cancelled dialog or failed export leaves the remembered folder alone. For "pdf" the
// filter reads "PDF (*.pdf)".
void DayCloseWindow::choose_file(const QString& title, const QString& suffix,
                                 bool (DayCloseWindow::*write)(const QString&)) {
    const QString name =
        QStringLiteral("日结-%1.%2").arg(QString::fromLatin1(day_text(close().day))).arg(suffix);
    const QString file = QFileDialog::getSaveFileName(this, title, folder_.proposal(name),
                                                      suffix.toUpper() + " (*." + suffix + ")");
    if (!file.isEmpty() && (this->*write)(file)) folder_.chosen(file);
}

bool DayCloseWindow::export_csv(const QString& file) {
    std::ostringstream csv;
    write_day_close_csv(close(), csv);
    const QString chart = chart_file_beside(file);
    // The CSV is complete in memory before the file is touched, and the chart is drawn only once
    // the CSV has been written. encodeName turns the name into the bytes the file system expects.
    if (!write_regular_file(QFile::encodeName(file).toStdString(), csv.str()).ok() ||
        !write_day_close_png(close(), chart)) {
        show_text(*status_, QStringLiteral("没有导出：无法写入 ") + file);
        return false;
    }
    show_text(*status_, QStringLiteral("已导出 %1 和图表 %2").arg(file, chart));
    return true;
}

bool DayCloseWindow::export_pdf(const QString& file) {
    if (!write_day_close_pdf(close(), file)) {
        show_text(*status_, QStringLiteral("没有导出：无法写入 ") + file);
        return false;
    }
    show_text(*status_, QStringLiteral("已导出 ") + file);
    return true;
}

}  // namespace lanhe
