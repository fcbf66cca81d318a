#pragma once
// "收银台显示": a window for the counter, readable from a step away and resizable up to full
// screen (a double-click or F11): the last receipt's amount in large type and its time, today's
// count and total, and a strip in the status colour (green while receipts are heard, red otherwise)
// with the status. It follows the main window's list: every receipt listed updates it, a new
// business day empties it.
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <cstdint>

namespace lanhe {

class MainWindow;
class Tray;
class WatchStatus;

class CounterDisplay : public QWidget {
    Q_OBJECT
public:
    CounterDisplay();
    ~CounterDisplay() override;

    // Rows as the list shows them (编号, 金额, 时间, 留言, 对码).
    void add_rows(const QList<QStringList>& rows);
    // A new business day: nothing yet today.
    void clear();
    void show_status(bool watching, const QString& status);
    // Brings the window up (from minimised too).
    void open();
    // Full screen and back: a double-click on the display, or F11.
    void toggle_full_screen();

    // Follows `status` from now on, on the window thread, until the display goes.
    void follow(WatchStatus& status);

    int count() const { return count_; }
    std::int64_t fen() const { return fen_; }
    bool watching() const { return watching_; }
    QLabel& amount() { return *amount_; }
    QLabel& time() { return *time_; }
    QLabel& totals() { return *totals_; }
    QLabel& status() { return *status_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_totals();
    void fit_type();

    QLabel* amount_;
    QLabel* time_;
    QLabel* totals_;
    QLabel* status_;
    int count_ = 0;
    std::int64_t fen_ = 0;
    bool watching_ = false;
    WatchStatus* followed_ = nullptr;
    int subscription_ = 0;
};

// "收银台显示" in the tray menu (the window's menu too) opens `display`; the main window's list
// and `status` keep it current.
void connect_counter_display(CounterDisplay& display, MainWindow& window, Tray& tray,
                             WatchStatus& status);

}  // namespace lanhe
