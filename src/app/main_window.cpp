#include "main_window.h"

#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "shown_text.h"
#include "tray.h"

// The icon is compiled into the program's library; its resources are registered by hand.
static void register_resources() {
    Q_INIT_RESOURCE(tray_icon);
}

namespace lanhe {
namespace {

// Gives a control its name (图片框1, 标签1, ...), both to the program and to screen readers.
template <typename Control>
Control* named(Control* control, const QString& name) {
    control->setObjectName(name);
    control->setAccessibleName(name);
    return control;
}

struct ListColumn {
    const char* title;
    int width;
    Qt::Alignment alignment;
};

constexpr Qt::Alignment CENTRED = Qt::AlignCenter;
constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;

// The columns whose texts may be longer than the column is wide show them whole as tips.
constexpr int MESSAGE_COLUMN = 3;
constexpr int KEY_COLUMN = 4;

const ListColumn LIST_COLUMNS[] = {
    {"编号", 40, LEFT},     {"金额", 80, CENTRED}, {"时间", 150, CENTRED},
    {"留言", 100, CENTRED}, {"对码", 80, CENTRED},
};

}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("媒体播放1"));
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      picture_box_(named(new QLabel(this), QStringLiteral("图片框1"))),
      media_player_(new MediaPlayer(picture_box_)),
      label_(named(new QLabel(QStringLiteral("暂无收款信息"), this), QStringLiteral("标签1"))),
      check_box_(
          named(new QCheckBox(QStringLiteral("收款语音提醒"), this), QStringLiteral("选择框1"))),
      list_(
          named(new QTableWidget(0, std::size(LIST_COLUMNS), this), QStringLiteral("超级列表框1"))),
      summary_(named(new QLabel(this), QStringLiteral("标签2"))),
      warning_(named(new QLabel(this), QStringLiteral("标签3"))),
      history_button_(
          named(new QPushButton(QStringLiteral("收款记录"), this), QStringLiteral("按钮1"))),
      replay_action_(new QAction(QStringLiteral("重播此笔"), list_)),
      tray_available_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      status_(named(new QLabel(this), QStringLiteral("标签4"))) {
    register_resources();
    setObjectName(QStringLiteral("_启动窗口"));
    setWindowTitle(QStringLiteral("微信登陆"));
    setWindowIcon(QIcon(QString::fromLatin1(TRAY_ICON)));

    picture_box_->setAlignment(Qt::AlignCenter);
    picture_box_->setWordWrap(true);
    label_->setAccessibleDescription(label_->text());
    check_box_->setAccessibleDescription(check_box_->text());
    history_button_->setAccessibleDescription(history_button_->text());
    // The strip above the picture box, across the whole width of either layout; a long text
    // (a refusal with what to do about it) wraps, and the window grows to show it whole.
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    check_box_->setChecked(true);
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #c00000"));
    warning_->hide();
    build_list();
    connect(history_button_, &QPushButton::clicked, this, &MainWindow::history_requested);
    connect(replay_action_, &QAction::triggered, this, [this] {
        const QString amount = selected_amount();
        if (!amount.isEmpty()) emit replay_requested(amount);
    });

    lay_out();
    setFixedSize(LOGIN_SIZE);
}

// The design's places, at the monitoring layout's size. The list gives up its lower rows to
// the ledger's two lines, within the design's bottom; the warning takes the lines it needs (up
// to MAX_WARNING_LINES) from the list too, the summary and the history button staying right
// above it. A window made larger than the design gives the list what it gains, and moves what
// lies right of it and under it along; the picture box keeps its size. A status line of
// several lines pushes everything down.
void MainWindow::lay_out() {
    constexpr int LINE = 16;
    constexpr int MAX_WARNING_LINES = 4;
    const QSize design = QSize(MONITORING_WIDTH, LOGIN_SIZE.height()) - frame_;
    const int wider = monitoring_ ? std::max(0, width() - design.width()) : 0;
    const int taller = monitoring_ ? std::max(0, height() - status_extra_ - design.height()) : 0;
    const int down = status_extra_;
    const int needed = warning_->isVisibleTo(this) ? warning_->heightForWidth(454 + wider) : LINE;
    const int warning_height = std::clamp(needed, LINE, LINE * MAX_WARNING_LINES);
    const int up = warning_height - LINE;
    status_->setGeometry(6, 0, std::max(0, outer_size_.width() - 12), STATUS_HEIGHT + down);
    picture_box_->setGeometry(6, 17 + down, 218, 199);
    label_->setGeometry(251, 18 + down, 343 + wider, 21);
    check_box_->setGeometry(605 + wider, 22 + down, 96, 16);
    list_->setGeometry(248, 49 + down, 454 + wider, 127 + taller - up);
    summary_->setGeometry(248, 180 + down + taller - up, 370 + wider, 16);
    history_button_->setGeometry(622 + wider, 178 + down + taller - up, 80, 20);
    warning_->setGeometry(248, 199 + down + taller - up, 454 + wider, warning_height);
}

void MainWindow::build_list() {
    for (int column = 0; column < list_->columnCount(); ++column) {
        const ListColumn& design = LIST_COLUMNS[column];
        auto* header = new QTableWidgetItem(QString::fromUtf8(design.title));
        header->setTextAlignment(design.alignment);
        list_->setHorizontalHeaderItem(column, header);
        list_->setColumnWidth(column, design.width);
    }
    // Each column can be widened by its header's edge; the list scrolls sideways to show it.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->horizontalHeader()->setVisible(true);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(18);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addAction(replay_action_);
}

void MainWindow::set_outer_width(int width) {
    const bool monitoring = width >= MONITORING_WIDTH;
    outer_size_.setWidth(width);
    // At sign-in the window takes the size the shop last gave it, when that still fits.
    if (monitoring && !monitoring_ && remembered_size_.width() >= width &&
        remembered_size_.height() >= outer_size_.height() && fits_screen(remembered_size_))
        outer_size_ = remembered_size_;
    if (monitoring && !monitoring_) allow_maximising();
    monitoring_ = monitoring;
    fit_to_outer_size();
    keep_inside_screen();
    status_->resize(std::max(0, outer_size_.width() - 12), status_->height());
    fit_status();
}

// The login layout has no maximise button; the monitoring layout gets one. New flags take the
// window off the screen: it comes back as it was.
void MainWindow::allow_maximising() {
    const bool visible = isVisible();
    const Qt::WindowStates state = windowState();
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    if (visible) {
        setWindowState(state);
        show();
    }
}

void MainWindow::remember_size(QSize outer) {
    remembered_size_ = outer;
}

bool MainWindow::fits_screen(QSize outer) const {
    const QScreen* display = screen();
    return display == nullptr || (outer.width() <= display->availableGeometry().width() &&
                                  outer.height() <= display->availableGeometry().height());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (monitoring_ && !isMaximized() && !isFullScreen() && !isMinimized() && frame_known_) {
        const QSize outer = size() + frame_;
        if (outer != outer_size_) {
            outer_size_ = outer;
            emit resized(outer);
        }
    }
    lay_out();
}

QSize MainWindow::outer_size() const {
    return frameGeometry().size();
}

void MainWindow::show_picture(const Bytes& picture) {
    QImage image;
    if (!picture.empty()) {
        image.loadFromData(picture.data(), static_cast<int>(picture.size()));
    }
    if (image.isNull()) {
        picture_box_->clear();
        show_text(*picture_box_, status_text_);
        return;
    }
    picture_box_->setAccessibleDescription({});
    picture_box_->setPixmap(QPixmap::fromImage(
        image.scaled(picture_box_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MainWindow::add_cells(int row, const QStringList& cells) {
    for (int column = 0; column < list_->columnCount() && column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(shown_line(cells[column]));
        item->setTextAlignment(LIST_COLUMNS[column].alignment);
        if (column == MESSAGE_COLUMN || column == KEY_COLUMN)
            item->setToolTip(plain_tip(cells[column]));
        list_->setItem(row, column, item);
    }
}

void MainWindow::append_row(const QStringList& cells) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    add_cells(row, cells);
    scroll_to_end();
    emit rows_appended({cells});
}

void MainWindow::append_rows(const QList<QStringList>& rows) {
    list_->setUpdatesEnabled(false);
    const int first = list_->rowCount();
    list_->setRowCount(first + static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) add_cells(first + i, rows[i]);
    list_->setUpdatesEnabled(true);
    scroll_to_end();
    emit rows_appended(rows);
}

void MainWindow::clear_rows() {
    list_->setRowCount(0);
    emit rows_cleared();
}

QString MainWindow::selected_amount() const {
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    if (ranges.isEmpty()) return {};
    const QTableWidgetItem* amount = list_->item(ranges.front().topRow(), 1);
    return amount ? amount->text() : QString();
}

QString MainWindow::last_amount() const {
    const QTableWidgetItem* amount = list_->item(list_->rowCount() - 1, 1);
    return amount ? amount->text() : QString();
}

void MainWindow::show_ledger_summary(const QString& text) {
    show_text(*summary_, text);
}

void MainWindow::show_ledger_warning(const QString& text) {
    show_text(*warning_, text);
    // A file name wraps at its folder separators too, so that a long path is shown whole.
    QString wrapped = shown_line(text);
    wrapped.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    warning_->setText(wrapped);
    warning_->setToolTip(plain_tip(text));
    warning_->setVisible(!text.isEmpty());
    lay_out();
}

void MainWindow::show_label(const QString& text) {
    show_text(*label_, text);
}

void MainWindow::show_status(const QString& text) {
    status_text_ = text;
    show_text(*status_, text);
    status_->setToolTip(plain_tip(text));
    fit_status();
    if (picture_box_->pixmap().isNull()) {
        picture_box_->clear();
        show_text(*picture_box_, text);
    }
}

// The status line takes as many lines as its text needs; what lies under it moves down, and
// the window grows, by what it takes beyond its one line.
void MainWindow::fit_status() {
    const int needed = std::max(STATUS_HEIGHT, status_->heightForWidth(status_->width()));
    const int extra = needed - STATUS_HEIGHT;
    status_->resize(status_->width(), needed);
    if (extra == status_extra_) return;
    outer_size_.setHeight(outer_size_.height() + extra - status_extra_);
    status_extra_ = extra;
    fit_to_outer_size();
    keep_inside_screen();
    lay_out();
}

// Scrolled once the list has laid out its scroll bars, which new rows may change; a burst of
// rows scrolls once.
void MainWindow::scroll_to_end() {
    if (scroll_pending_) return;
    scroll_pending_ = true;
    QTimer::singleShot(0, list_, [this] {
        scroll_pending_ = false;
        list_->scrollToBottom();
    });
}

void MainWindow::set_tray_check(std::function<bool()> tray_available) {
    tray_available_ = std::move(tray_available);
}

void MainWindow::handle_close_request(QCloseEvent& event) {
    event.ignore();
    if (tray_available_()) {
        hide();
        return;
    }
    showMinimized();
    say_why_minimised();
}

void MainWindow::say_why_minimised() {
    if (no_tray_notice_) return;
    no_tray_notice_ = std::make_unique<QMessageBox>(
        QMessageBox::Information, QStringLiteral("澜禾微信收款监控"),
        QStringLiteral("没有系统托盘：关闭按钮只把窗口最小化，收款监控照常进行。\n"
                       "要让窗口回来，双击任务栏上它的按钮，或者再启动一次本程序。\n"
                       "在窗口空白处点右键可打开菜单（设置、开机自动启动、关闭）。"),
        QMessageBox::Ok);
    no_tray_notice_->setObjectName(QStringLiteral("没有托盘"));
    no_tray_notice_->setTextFormat(Qt::PlainText);
    no_tray_notice_->button(QMessageBox::Ok)->setText(QStringLiteral("知道了"));
    no_tray_notice_->setWindowModality(Qt::NonModal);
    no_tray_notice_->show();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
            fit_to_outer_size();
            if (!created_) {
                created_ = true;
                centre_on_screen();
                QTimer::singleShot(0, this, &MainWindow::created);
            }
            break;
        case QEvent::Move:
        case QEvent::Paint:
            // A window manager adds its frame after the window is mapped, often without moving
            // it: the client area shrinks so that the outer size stays as designed.
            fit_to_outer_size();
            break;
        default:
            break;
    }
    return handled;
}

void MainWindow::fit_to_outer_size() {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame != frame_) {
        const bool first_frame = frame_.isEmpty();
        frame_ = frame;
        if (first_frame && created_) {
            centre_on_screen();  // centred as a whole, frame included
        }
    }
    frame_known_ = true;
    const QSize client = outer_size_ - frame;
    if (!monitoring_) {
        if (client != size()) setFixedSize(client);
        return;
    }
    // The monitoring layout resizes from its design size up (and maximises).
    const QSize smallest = QSize(MONITORING_WIDTH, LOGIN_SIZE.height() + status_extra_) - frame;
    if (minimumSize() != smallest || maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
        setMinimumSize(smallest);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (client != size() && !isMaximized() && !isFullScreen()) resize(client);
}

// Widened for monitoring from where the login layout was centred, the window would reach past
// the right edge of a small screen (1024 x 768), hiding its close button and the list's last
// column: it is moved back inside the screen's free area, frame included.
void MainWindow::keep_inside_screen() {
    const QScreen* display = screen();
    if (display == nullptr || !created_) {
        return;
    }
    const QRect area = display->availableGeometry();
    const QRect outer(frameGeometry().topLeft(), outer_size_);
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(left, top) != outer.topLeft()) {
        move(left, top);
    }
}

void MainWindow::centre_on_screen() {
    const QScreen* display = screen();
    if (display == nullptr) {
        return;
    }
    const QRect area = display->availableGeometry();
    move(area.center() - QPoint(outer_size_.width() / 2, outer_size_.height() / 2));
}

}  // namespace lanhe
