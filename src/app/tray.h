#pragma once
// The notification-area icon and its pop-up menu "菜单" with "显示", "收款记录" (the history
// window), "重播上一笔" (the last listed receipt spoken again), "设置" (the settings dialog),
// "开机自动启动" (started with the desktop session, ticked while it is) and "关闭". The same
// menu pops up on a right click in the window, the one way to it on a desktop without a tray.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

namespace lanhe {

class MainWindow;

// The program's icon (128 x 128, 32 bits per pixel), also the window's own icon.
inline constexpr const char* TRAY_ICON = ":/tray_icon.png";
// The tray icon while receipts are being watched, and while they are not (128 x 128).
inline constexpr const char* WATCHING_ICON = ":/tray_watching.png";
inline constexpr const char* NOT_WATCHING_ICON = ":/tray_not_watching.png";

class Tray : public QObject {
    Q_OBJECT
public:
    // `quit` runs the rest of the quit sequence once the icon is gone.
    Tray(MainWindow& window, std::function<void()> quit);

    // Puts the icon up with its tip, or takes it away.
    void show();
    void remove();
    bool shown() const { return icon_.isVisible(); }

    // The icon for whether receipts are being watched, and the status as its tool tip.
    void show_status(bool watching, const QString& status);
    bool watching() const { return watching_; }

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return menu_; }
    QAction& show_action() { return *show_action_; }
    QAction& quit_action() { return *quit_action_; }
    // Their work is the program's: main() connects them.
    QAction& history_action() { return *history_action_; }
    QAction& replay_action() { return *replay_action_; }
    QAction& settings_action() { return *settings_action_; }
    QAction& autostart_action() { return *autostart_action_; }
    QAction& forget_action() { return *forget_action_; }

    // A mouse notification from the icon.
    void handle_tray(QSystemTrayIcon::ActivationReason reason);
    void handle_menu_show();
    void handle_menu_quit();

private:
    void pop_up_menu();
    void pop_up_menu_in_window(const QPoint& where);

    MainWindow& window_;
    std::function<void()> quit_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QAction* show_action_;
    QAction* history_action_;
    QAction* replay_action_;
    QAction* settings_action_;
    QAction* autostart_action_;
    QAction* forget_action_;
    QAction* quit_action_;
    bool watching_ = false;
};

}  // namespace lanhe
