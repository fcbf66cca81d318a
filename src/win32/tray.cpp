#include "win32/tray.h"

#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "win32/resource_ids.h"

namespace lanhe {
namespace {

constexpr UINT TRAY_MESSAGE = WM_APP + 2;
constexpr UINT ICON_ID = 1;

struct MenuEntry {
    TrayCommand command;
    const wchar_t* title;
    bool works;
};

const MenuEntry MENU_ENTRIES[] = {
    {TrayCommand::show, L"显示", true},
    {TrayCommand::history, L"收款记录", false},
    {TrayCommand::replay, L"重播上一笔", false},
    {TrayCommand::settings, L"设置", false},
    {TrayCommand::autostart, L"开机自动启动", false},
    {TrayCommand::quit, L"关闭", true},
};

HICON small_icon(int id) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

HMENU built_menu() {
    HMENU menu = CreatePopupMenu();
    for (const MenuEntry& entry : MENU_ENTRIES)
        AppendMenuW(menu, MF_STRING | (entry.works ? MF_ENABLED : MF_GRAYED),
                    static_cast<UINT_PTR>(entry.command), entry.title);
    return menu;
}

}  // namespace

std::wstring tip_within(const std::wstring& tip, std::size_t units) {
    if (tip.size() <= units) return tip;
    const bool splits_pair = units > 0 && IS_HIGH_SURROGATE(tip[units - 1]);
    return tip.substr(0, splits_pair ? units - 1 : units);
}

Tray::Tray(MainWindow& window, std::function<void()> quit)
    : main_window_(window),
      quit_(std::move(quit)),
      menu_(built_menu()),
      // Sent to every top-level window when the shell starts again: the icon goes up anew.
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")),
      icon_(small_icon(LANHE_TRAY_ICON)) {
    TargetWindowDesign design{L"LanheTray"};
    design.style = WS_POPUP;
    window_ = create_target_window(*this, design);
}

Tray::~Tray() {
    remove();
    if (window_ != nullptr) DestroyWindow(window_);
    DestroyMenu(menu_);
}

NOTIFYICONDATAW Tray::icon_data(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = ICON_ID;
    data.uFlags = flags;
    data.uCallbackMessage = TRAY_MESSAGE;
    data.hIcon = icon_;
    const std::wstring tip = tip_within(tip_, std::size(data.szTip) - 1);
    std::copy(tip.begin(), tip.end(), data.szTip);
    return data;
}

bool Tray::show() {
    wanted_ = true;
    NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    shown_ = Shell_NotifyIconW(shown_ ? NIM_MODIFY : NIM_ADD, &data) != FALSE;
    return shown_;
}

bool Tray::remove() {
    wanted_ = false;
    if (!shown_) return true;
    NOTIFYICONDATAW data = icon_data(0);
    const bool removed = Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
    shown_ = !removed;
    return removed;
}

void Tray::show_status(bool watching, const std::wstring& status) {
    watching_ = watching;
    icon_ = small_icon(watching ? LANHE_WATCHING_ICON : LANHE_NOT_WATCHING_ICON);
    tip_ = status.empty() ? std::wstring(TRAY_TIP) : std::wstring(TRAY_TIP) + L"\n" + status;
    if (!shown_) return;
    NOTIFYICONDATAW data = icon_data(NIF_ICON | NIF_TIP);
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

// A double click shows the window; a right click (or the keyboard's menu key) pops the menu up;
// a single left click does nothing.
void Tray::handle_tray(UINT mouse_message) {
    if (mouse_message == WM_LBUTTONDBLCLK) {
        main_window_.show();
    } else if (mouse_message == WM_RBUTTONUP || mouse_message == WM_CONTEXTMENU) {
        pop_up_menu();
    }
}

// The hidden window comes to the front first, or the menu would not close when the user clicks
// elsewhere; the message after it lets the menu go for good.
void Tray::pop_up_menu() {
    POINT where{};
    GetCursorPos(&where);
    SetForegroundWindow(window_);
    const auto chosen =
        static_cast<UINT>(TrackPopupMenu(menu_, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                         where.x, where.y, 0, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen != 0) choose(static_cast<TrayCommand>(chosen));
}

void Tray::choose(TrayCommand command) {
    if (command == TrayCommand::show) {
        main_window_.show();
    } else if (command == TrayCommand::quit) {
        remove();
        quit_();
    } else if (const auto action = actions_.find(command); action != actions_.end()) {
        action->second();
    }
}

void Tray::set_action(TrayCommand command, std::function<void()> action) {
    EnableMenuItem(menu_, static_cast<UINT>(command),
                   MF_BYCOMMAND | (action ? MF_ENABLED : MF_GRAYED));
    if (action) {
        actions_[command] = std::move(action);
    } else {
        actions_.erase(command);
    }
}

void Tray::set_ticked(TrayCommand command, bool ticked) {
    CheckMenuItem(menu_, static_cast<UINT>(command),
                  MF_BYCOMMAND | (ticked ? MF_CHECKED : MF_UNCHECKED));
}

LRESULT Tray::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TRAY_MESSAGE) {
        handle_tray(LOWORD(lparam));
        return 0;
    }
    // The shell started (again, or only now at a start with the session): the icon goes up,
    // unless it was taken away meanwhile. A shell that kept it takes it as a change.
    if (message == taskbar_created_ && wanted_) {
        shown_ = false;
        if (!show()) {
            shown_ = true;
            shown_ = show();
        }
        return 0;
    }
    // Asked to end from outside (taskkill, the session ending): the program quits as by 关闭.
    if (message == WM_CLOSE || (message == WM_ENDSESSION && wparam != FALSE)) {
        choose(TrayCommand::quit);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lanhe
