/*
 * Shows the latest receipt's amount and time, the day's count and sum, and the watch status in
 * four centred labels that share one window. The main window's signals drive it: appended rows
 * raise the count and the sum in fen, and a cleared list sets both to zero. Font sizes are not
 * fixed but worked out again by fit_type whenever the amount's text or the window's size changes.
 * Status reports reach the labels only through a call handed to the window's thread.
 */
#include "counter_display.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>

#include "gbk_text.h"
#include "ledger/amount_fen.h"
#include "main_window.h"
#include "monitor/watch_status.h"
#include "shown_text.h"
#include "tray.h"
#include "window_front.h"

namespace lanhe {
namespace {

// Positions in a row, counted from 0. TIME_COLUMN is the higher one, so checking it against the
// row's length covers both.
constexpr int AMOUNT_COLUMN = 1;
constexpr int TIME_COLUMN = 2;

QLabel* centred(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAccessibleName(name);
    label->setAlignment(Qt::AlignCenter);
    // The type follows the window, not the other way round.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

// Changes only the size and keeps the rest of the label's font, such as the amount's bold. Qt
// refuses a pixel size of zero or less, so the floor of 8 covers a window with hardly any height.
void set_pixel_size(QLabel& label, int pixels) {
    QFont font = label.font();
    font.setPixelSize(std::max(8, pixels));
    label.setFont(font);
}

}  // namespace

CounterDisplay::CounterDisplay()
    : QWidget(nullptr, Qt::Window),
      amount_(centred(QStringLiteral("金额"), this)),
      time_(centred(QStringLiteral("时间"), this)),
      totals_(centred(QStringLiteral("今日合计"), this)),
      status_(centred(QStringLiteral("状态"), this)) {
    setObjectName(QStringLiteral("收银台显示"));
    setWindowTitle(QStringLiteral("收银台显示"));
    resize(640, 400);
    QFont bold = amount_->font();
    bold.setBold(true);
    amount_->setFont(bold);
    // A child label leaves its background unpainted by default; without this the colour set in
    // show_status would not appear.
    status_->setAutoFillBackground(true);
    status_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    // With the labels' own size hints ignored, these factors alone share out the height: five
    // parts of eight for the amount, one for each other line.
    layout->addWidget(amount_, 5);
    layout->addWidget(time_, 1);
    layout->addWidget(totals_, 1);
    layout->addWidget(status_, 1);
    show_text(*amount_, QStringLiteral("暂无收款"));
    show_totals();
    show_status(false, QString());
    fit_type();
}

// The subscribed callback holds `this`, so it has to be withdrawn before the display goes.
// `followed_` is null when follow was not called; otherwise the status must still exist here.
CounterDisplay::~CounterDisplay() {
    if (followed_) followed_->unsubscribe(subscription_);
}

void CounterDisplay::add_rows(const QList<QStringList>& rows) {
    for (const QStringList& row : rows) {
        // A row too short to hold a time is passed over whole: not counted, not added, not shown.
        if (row.size() <= TIME_COLUMN) continue;
        ++count_;
        // An amount that is no plain amount counts but adds nothing, as in the ledger.
        fen_ += amount_to_fen(text_from_qstring(row[AMOUNT_COLUMN])).value_or(0);
        // The text appears as listed, not as parsed, so an amount that adds nothing is still seen.
        // After several rows the last one stays on display.
        show_text(*amount_, QStringLiteral("￥") + row[AMOUNT_COLUMN]);
        show_text(*time_, row[TIME_COLUMN]);
    }
    if (!rows.isEmpty()) {
        show_totals();
        fit_type();
    }
}

void CounterDisplay::clear() {
    count_ = 0;
    fen_ = 0;
    show_text(*amount_, QStringLiteral("暂无收款"));
    show_text(*time_, QString());
    show_totals();
    fit_type();
}

void CounterDisplay::show_totals() {
    show_text(*totals_, QStringLiteral("今日 %1 笔，共计 ￥%2")
                            .arg(count_)
                            .arg(qstring_from_text(fen_to_text(fen_))));
}

// Leaves the fonts alone, since the strip's size depends on the window's height and not on its
// text.
void CounterDisplay::show_status(bool watching, const QString& status) {
    watching_ = watching;
    show_text(*status_, status);
    QPalette palette = status_->palette();
    palette.setColor(QPalette::Window, watching ? QColor(0x1a, 0x7f, 0x37) : QColor(0xc0, 0, 0));
    palette.setColor(QPalette::WindowText, Qt::white);
    status_->setPalette(palette);
}

void CounterDisplay::open() {
    bring_to_front(*this);
}

void CounterDisplay::follow(WatchStatus& status) {
    followed_ = &status;
    subscription_ = status.subscribe([this](const WatchReport& report, const Text& text) {
        // With `this` as context, a report arriving on the window's thread is shown at once and
        // one from another thread is queued. The text is converted and copied into the closure
        // beforehand, because the references may be gone when a queued call runs.
        QMetaObject::invokeMethod(
            this,
            [this, watching = report.watching(), shown = qstring_from_text(text)] {
                show_status(watching, shown);
            },
            Qt::AutoConnection);
    });
}

void CounterDisplay::toggle_full_screen() {
    // The exclusive or flips just the full screen bit, so a maximised window is maximised again
    // afterwards.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void CounterDisplay::mouseDoubleClickEvent(QMouseEvent*) {
    toggle_full_screen();
}

void CounterDisplay::keyPressEvent(QKeyEvent* event) {
    // Escape can leave full screen but not enter it; in an ordinary window it goes on to the base
    // class like other keys.
    if (event->key() == Qt::Key_F11 ||
        (event->key() == Qt::Key_Escape && windowState().testFlag(Qt::WindowFullScreen)))
        toggle_full_screen();
    else
        QWidget::keyPressEvent(event);
}

void CounterDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_type();
}

// The amount as large as the window allows: most of its height, narrowed until it fits the
// width; the other lines in proportion.
void CounterDisplay::fit_type() {
    // For 640 x 400 the small lines get 400 / 12 = 33 pixels and the amount starts at 160. The
    // room is 576, so a text 720 wide at that size is brought down to 160 * 576 / 720 = 128.
    const int line = std::max(12, height() / 12);
    for (QLabel* label : {time_, totals_, status_}) set_pixel_size(*label, line);
    int pixels = std::max(16, height() * 2 / 5);
    set_pixel_size(*amount_, pixels);
    const int room = width() * 9 / 10;
    // Measured after the full size is set, since the scaling below assumes a width taken at
    // `pixels`.
    const int needed = QFontMetrics(amount_->font()).horizontalAdvance(amount_->text());
    if (needed > room && needed > 0) set_pixel_size(*amount_, pixels * room / needed);
}

void connect_counter_display(CounterDisplay& display, MainWindow& window, Tray& tray,
                             WatchStatus& status) {
    auto* action = new QAction(QStringLiteral("收银台显示"), &tray.menu());
    // Inserted before the settings entry, which is therefore already in the menu. The action
    // belongs to that menu and goes with it.
    tray.menu().insertAction(&tray.settings_action(), action);
    QObject::connect(action, &QAction::triggered, &display, &CounterDisplay::open);
    QObject::connect(&window, &MainWindow::rows_appended, &display, &CounterDisplay::add_rows);
    QObject::connect(&window, &MainWindow::rows_cleared, &display, &CounterDisplay::clear);
    display.follow(status);
}

}  // namespace lanhe
