#pragma once
// The notification-area icon and its pop-up menu "菜单" with "显示", "收款记录", "重播上一笔",
// "设置", "开机自动启动" and "关闭". "显示" and "关闭" are the tray's own; the others are the
// program's and stay greyed until it gives them their work. The icon's messages go to a hidden
// window of the tray's own.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "win32/main_window.h"
#include "win32/message_target.h"

namespace lanhe {

// The program's name, the icon's tip.
inline constexpr const wchar_t* TRAY_TIP = L"澜禾微信收款监控";

// `tip` cut to the `units` the shell keeps of it, never inside a character of two units.
std::wstring tip_within(const std::wstring& tip, std::size_t units);

enum class TrayCommand : UINT { show = 1, history, replay, settings, autostart, quit };

class Tray final : public MessageTarget {
public:
    // `quit` runs the rest of the quit sequence once the icon is gone.
    Tray(MainWindow& window, std::function<void()> quit);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Puts the icon up with its tip, or takes it away; false when the shell refuses. An icon
    // the shell refused goes up once the shell announces itself.
    bool show();
    bool remove();
    bool shown() const { return shown_; }

    // The icon for whether receipts are being watched, and the status in its tip.
    void show_status(bool watching, const std::wstring& status);
    bool watching() const { return watching_; }
    const std::wstring& tip() const { return tip_; }

    HMENU menu() const { return menu_; }
    HWND handle() const { return window_; }

    // A mouse notification from the icon (the message of its callback).
    void handle_tray(UINT mouse_message);
    // What a menu item does.
    void choose(TrayCommand command);
    // The work of one of the program's items (none greys it again), and its tick (开机自动启动
    // is ticked while the program starts with the session).
    void set_action(TrayCommand command, std::function<void()> action);
    void set_ticked(TrayCommand command, bool ticked);

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    NOTIFYICONDATAW icon_data(UINT flags) const;
    void pop_up_menu();

    MainWindow& main_window_;
    std::function<void()> quit_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    UINT taskbar_created_ = 0;
    HICON icon_ = nullptr;
    std::wstring tip_ = TRAY_TIP;
    bool shown_ = false;
    bool wanted_ = false;
    std::map<TrayCommand, std::function<void()>>
        actions_;  // asked for by show() and not taken away since
    bool watching_ = false;
};

}  // namespace lanhe
