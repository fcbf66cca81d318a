#include "tray.h"

#include <QCursor>
#include <QIcon>

#include "main_window.h"
#include "shown_text.h"
#include "window_front.h"

namespace lanhe {

Tray::Tray(MainWindow& window, std::function<void()> quit)
    : window_(window),
      quit_(std::move(quit)),
      icon_(QIcon(QString::fromLatin1(NOT_WATCHING_ICON))),
      menu_(QStringLiteral("菜单")),
      show_action_(menu_.addAction(QStringLiteral("显示"))),
      history_action_(menu_.addAction(QStringLiteral("收款记录"))),
      replay_action_(menu_.addAction(QStringLiteral("重播上一笔"))),
      settings_action_(menu_.addAction(QStringLiteral("设置"))),
      autostart_action_(menu_.addAction(QStringLiteral("开机自动启动"))),
      forget_action_(menu_.addAction(QStringLiteral("忘记此账号"))),
      quit_action_(menu_.addAction(QStringLiteral("关闭"))) {
    autostart_action_->setCheckable(true);
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&window_, &QWidget::customContextMenuRequested, this, &Tray::pop_up_menu_in_window);
    menu_.setObjectName(QStringLiteral("菜单"));
    icon_.setToolTip(QStringLiteral("澜禾微信收款监控"));
    connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::handle_tray);
    connect(show_action_, &QAction::triggered, this, &Tray::handle_menu_show);
    // A click on the tray's own message (the sign-in notice where the desktop has no
    // notification service) asks for the window too.
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &Tray::handle_menu_show);
    connect(quit_action_, &QAction::triggered, this, &Tray::handle_menu_quit);
}

void Tray::show() {
    icon_.show();
}

void Tray::remove() {
    icon_.hide();
}

void Tray::show_status(bool watching, const QString& status) {
    if (watching != watching_) {
        watching_ = watching;
        icon_.setIcon(QIcon(QString::fromLatin1(watching ? WATCHING_ICON : NOT_WATCHING_ICON)));
    }
    icon_.setToolTip(plain_tip(QStringLiteral("澜禾微信收款监控：") + status));
}

void Tray::handle_tray(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            handle_menu_show();
            break;
        case QSystemTrayIcon::Context:
            pop_up_menu();
            break;
        default:
            break;  // a single click does nothing
    }
}

void Tray::handle_menu_show() {
    bring_to_front(window_);
}

void Tray::handle_menu_quit() {
    remove();
    if (quit_) {
        quit_();
    }
}

// The menu opens to the left of and above the cursor, its right edge 5 pixels left of it and
// its top 5 pixels above it, clear of the icon under the pointer.
void Tray::pop_up_menu() {
    if (window_.isVisible()) {
        window_.raise();
        window_.activateWindow();
    }
    const QPoint cursor = QCursor::pos();
    const QSize size = menu_.sizeHint();
    menu_.popup(QPoint(cursor.x() - 5 - size.width(), cursor.y() - 5));
}

void Tray::pop_up_menu_in_window(const QPoint& where) {
    menu_.popup(window_.mapToGlobal(where));
}

}  // namespace lanhe
