#include "main_window.h"

#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "tray.h"

// The icon is compiled into the program's library; its resources are registered by hand.
static void register_resources()
{
    Q_INIT_RESOURCE(tray_icon);
}

namespace lanhe {
namespace {

// Gives a control its design name, both to the program and to screen readers.
template <typename Control>
Control* named(Control* control, const QString& name)
{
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

const ListColumn LIST_COLUMNS[] = {
    {"编号", 40, LEFT},
    {"金额", 80, CENTRED},
    {"时间", 150, CENTRED},
    {"留言", 100, CENTRED},
    {"对码", 80, CENTRED},
};

}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("媒体播放1"));
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      picture_box_(named(new QLabel(this), QStringLiteral("图片框1"))),
      media_player_(new MediaPlayer(picture_box_)),
      label_(named(new QLabel(QStringLiteral("暂无收款信息"), this), QStringLiteral("标签1"))),
      check_box_(named(new QCheckBox(QStringLiteral("收款语音提醒"), this),
                       QStringLiteral("选择框1"))),
      list_(named(new QTableWidget(0, std::size(LIST_COLUMNS), this),
                  QStringLiteral("超级列表框1")))
{
    register_resources();
    setObjectName(QStringLiteral("_启动窗口"));
    setWindowTitle(QStringLiteral("微信登陆"));
    setWindowIcon(QIcon(QString::fromLatin1(TRAY_ICON)));

    picture_box_->setGeometry(6, 17, 218, 199);
    picture_box_->setAlignment(Qt::AlignCenter);
    label_->setGeometry(251, 18, 343, 21);
    check_box_->setGeometry(605, 22, 96, 16);
    check_box_->setChecked(true);
    list_->setGeometry(248, 49, 454, 167);
    build_list();

    setFixedSize(LOGIN_SIZE);
}

void MainWindow::build_list()
{
    for (int column = 0; column < list_->columnCount(); ++column) {
        const ListColumn& design = LIST_COLUMNS[column];
        auto* header = new QTableWidgetItem(QString::fromUtf8(design.title));
        header->setTextAlignment(design.alignment);
        list_->setHorizontalHeaderItem(column, header);
        list_->setColumnWidth(column, design.width);
    }
    list_->horizontalHeader()->setVisible(true);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(18);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
}

void MainWindow::set_outer_width(int width)
{
    outer_size_.setWidth(width);
    fit_to_outer_size();
}

QSize MainWindow::outer_size() const
{
    return frameGeometry().size();
}

void MainWindow::show_picture(const Bytes& picture)
{
    QImage image;
    if (!picture.empty()) {
        image.loadFromData(picture.data(), static_cast<int>(picture.size()));
    }
    if (image.isNull()) {
        picture_box_->clear();
        return;
    }
    picture_box_->setPixmap(QPixmap::fromImage(image.scaled(
        picture_box_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MainWindow::append_row(const QStringList& cells)
{
    const int row = list_->rowCount();
    list_->insertRow(row);
    for (int column = 0; column < list_->columnCount() && column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(LIST_COLUMNS[column].alignment);
        list_->setItem(row, column, item);
    }
    // Scrolled once the list has laid out its scroll bars, which new rows may change; a burst
    // of rows scrolls once.
    if (!scroll_pending_) {
        scroll_pending_ = true;
        QTimer::singleShot(0, list_, [this] {
            scroll_pending_ = false;
            list_->scrollToBottom();
        });
    }
}

void MainWindow::handle_close_request(QCloseEvent& event)
{
    hide();
    event.ignore();
}

bool MainWindow::event(QEvent* event)
{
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

void MainWindow::fit_to_outer_size()
{
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame != frame_) {
        const bool first_frame = frame_.isEmpty();
        frame_ = frame;
        if (first_frame && created_) {
            centre_on_screen();  // centred as a whole, frame included
        }
    }
    const QSize client = outer_size_ - frame;
    if (client != size()) {
        setFixedSize(client);
    }
}

void MainWindow::centre_on_screen()
{
    const QScreen* display = screen();
    if (display == nullptr) {
        return;
    }
    const QRect area = display->availableGeometry();
    move(area.center() - QPoint(outer_size_.width() / 2, outer_size_.height() / 2));
}

}  // namespace lanhe
