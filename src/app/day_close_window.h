#pragma once
// The day's close (日结) window of the history: the chosen business day's count and total, its
// receipts per hour as a bar chart, its first and last receipt and its unwatched spans, with
// "打印…" (the desktop's print dialog), "导出PDF…" and "导出CSV…" (the CSV with the chart as
// a PNG beside it).
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "dialog_folder.h"
#include "ledger/day_close.h"

class QPrinter;

namespace lanhe {

// Where the drawing goes on screen; it follows the window's size.
class DayCloseChart : public QWidget {
public:
    explicit DayCloseChart(QWidget* parent) : QWidget(parent) {}
    void show_close(const DayClose& close);
    const DayClose& close() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DayClose close_;
};

class DayCloseWindow : public QWidget {
    Q_OBJECT
public:
    // The ledger outlives the window.
    explicit DayCloseWindow(Ledger& ledger);

    // Reads the close of `day` and brings the window up.
    void open_day(QDate day);
    // Draws the close onto `printer` (the print dialog's, or a test's).
    void print_to(QPrinter& printer) const;
    // The files, as the buttons write them; false with the reason in the status line.
    bool export_csv(const QString& file);
    bool export_pdf(const QString& file);

    const DayClose& close() const { return chart_->close(); }
    DayCloseChart& chart() { return *chart_; }
    QLabel& status() { return *status_; }
    QPushButton& print_button() { return *print_button_; }

private:
    void choose_print();
    void choose_file(const QString& title, const QString& suffix,
                     bool (DayCloseWindow::*write)(const QString&));

    Ledger& ledger_;
    DialogFolder folder_;
    DayCloseChart* chart_;
    QLabel* status_;
    QPushButton* print_button_;
};

}  // namespace lanhe
