#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "win32/resource_ids.h"

namespace lanhe {
namespace {

// Runs the changes posted from other threads.
constexpr UINT CHANGES_MESSAGE = WM_APP + 1;
// The window is on screen for the first time.
constexpr UINT CREATED_MESSAGE = WM_APP + 4;
constexpr int CHECK_BOX_ID = 1001;
constexpr int STATUS_HEIGHT = 17;
constexpr int LINE = 16;
constexpr int MAX_WARNING_LINES = 4;
constexpr COLORREF WARNING_COLOUR = RGB(0xc0, 0, 0);

struct ListColumn {
    const wchar_t* title;
    int width;
    int format;
};

const ListColumn LIST_COLUMNS[] = {
    {L"编号", 40, LVCFMT_LEFT},    {L"金额", 80, LVCFMT_CENTER}, {L"时间", 150, LVCFMT_CENTER},
    {L"留言", 100, LVCFMT_CENTER}, {L"对码", 80, LVCFMT_CENTER},
};

RECT centred_on_screen(SIZE size) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG left = work.left + std::max(0L, (work.right - work.left - size.cx) / 2);
    const LONG top = work.top + std::max(0L, (work.bottom - work.top - size.cy) / 2);
    return {left, top, left + size.cx, top + size.cy};
}

// A caption bar with its menu, minimise and close buttons, no maximise button, a fixed border.
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

MainWindow::MainWindow() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    TargetWindowDesign design{L"LanheMainWindow"};
    design.caption = L"微信登陆";
    design.style = WINDOW_STYLE | WS_CLIPCHILDREN;
    design.ex_style = WS_EX_APPWINDOW;
    design.place = centred_on_screen(LOGIN_SIZE);
    design.icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(LANHE_TRAY_ICON));
    window_ = create_target_window(*this, design);
    if (window_ != nullptr) build_controls();
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

HWND MainWindow::add_control(const wchar_t* window_class, const wchar_t* text, DWORD style,
                             int id) {
    HWND control = CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                   window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

void MainWindow::build_controls() {
    status_ = add_control(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0);
    picture_message_ = add_control(WC_STATICW, L"", SS_CENTER | SS_NOPREFIX, 0);
    picture_box_ = add_control(WC_STATICW, L"", SS_BITMAP | SS_CENTERIMAGE, 0);
    label_ = add_control(WC_STATICW, L"暂无收款信息", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0);
    check_box_ =
        add_control(WC_BUTTONW, L"收款语音提醒", BS_AUTOCHECKBOX | WS_TABSTOP, CHECK_BOX_ID);
    SendMessageW(check_box_, BM_SETCHECK, BST_CHECKED, 0);
    list_ = add_control(
        WC_LISTVIEWW, L"",
        LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0);
    summary_ = add_control(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0);
    warning_ = add_control(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, 0);
    ShowWindow(warning_, SW_HIDE);
    ShowWindow(picture_box_, SW_HIDE);
    build_list();
    lay_out();
}

void MainWindow::build_list() {
    ListView_SetExtendedListViewStyle(list_,
                                      LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_LABELTIP);
    for (int column = 0; column < static_cast<int>(std::size(LIST_COLUMNS)); ++column) {
        const ListColumn& design = LIST_COLUMNS[column];
        LVCOLUMNW header{};
        header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        header.fmt = design.format;
        header.cx = design.width;
        header.pszText = const_cast<wchar_t*>(design.title);
        ListView_InsertColumn(list_, column, &header);
    }
}

void MainWindow::show() {
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window_);
}

void MainWindow::hide() {
    ShowWindow(window_, SW_HIDE);
}

bool MainWindow::on_window_thread() const {
    return GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId();
}

// One message stands for every change queued while it waits, so that a burst of rows never
// fills the thread's message queue.
void MainWindow::post(std::function<void()> change) {
    if (on_window_thread()) {
        run_changes();
        change();
        return;
    }
    const std::lock_guard lock(changes_lock_);
    changes_.push_back(std::move(change));
    if (!changes_posted_) changes_posted_ = PostMessageW(window_, CHANGES_MESSAGE, 0, 0) != FALSE;
}

void MainWindow::run_changes() {
    draining_ = true;
    for (;;) {
        std::function<void()> change;
        {
            const std::lock_guard lock(changes_lock_);
            if (changes_.empty()) {
                changes_posted_ = false;
                break;
            }
            change = std::move(changes_.front());
            changes_.pop_front();
        }
        change();
    }
    draining_ = false;
    show_added_rows();
}

// Once after a run of changes: a burst of rows reaches the list, which scrolls to its end and
// paints, once rather than once a row.
void MainWindow::show_added_rows() {
    if (!rows_added_) return;
    rows_added_ = false;
    ListView_SetItemCountEx(list_, static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
    ListView_EnsureVisible(list_, static_cast<int>(rows_.size()) - 1, FALSE);
}

void MainWindow::set_caption(const std::wstring& caption) {
    SetWindowTextW(window_, caption.c_str());
}

// Widened past the screen's right edge, the window moves left to stay on it.
void MainWindow::set_outer_width(int width) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG left = std::max(work.left, std::min(outer.left, work.right - width));
    SetWindowPos(window_, nullptr, left, outer.top, width, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    fit_status();
}

// The height `text` takes in `control`'s font, wrapped at `width`.
int MainWindow::text_height(HWND control, const std::wstring& text, int width) const {
    if (text.empty()) return 0;
    HDC context = GetDC(control);
    const HGDIOBJ before = SelectObject(context, font_);
    RECT bounds{0, 0, width, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(context, before);
    ReleaseDC(control, context);
    return bounds.bottom;
}

// A status of several lines (a refusal with what to do about it) is shown whole: the window
// grows by what it takes beyond its one line.
void MainWindow::fit_status() {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = std::max(0, static_cast<int>(client.right) - 12);
    status_extra_ = std::max(0, text_height(status_, status_text_, width) - STATUS_HEIGHT);
    RECT outer{};
    GetWindowRect(window_, &outer);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, LOGIN_SIZE.cy + status_extra_,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    lay_out();
}

// The design's places in the client area, pushed down by a status of several lines. The list
// gives up its lower rows to the ledger's two lines, and to the lines the warning needs (up to
// MAX_WARNING_LINES), the summary staying right above it.
void MainWindow::lay_out() {
    RECT client{};
    GetClientRect(window_, &client);
    const int down = status_extra_;
    const int warning_height =
        std::clamp(text_height(warning_, warning_text_, 454), LINE, LINE * MAX_WARNING_LINES);
    const int up = warning_height - LINE;
    const auto place = [](HWND control, int left, int top, int width, int height) {
        SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(status_, 6, 0, std::max(0, static_cast<int>(client.right) - 12), STATUS_HEIGHT + down);
    place(picture_box_, 6, 17 + down, 218, 199);
    place(picture_message_, 6, 17 + down, 218, 199);
    place(label_, 251, 18 + down, 343, 21);
    place(check_box_, 605, 22 + down, 96, 16);
    place(list_, 248, 49 + down, 454, 127 - up);
    place(summary_, 248, 180 + down - up, 454, LINE);
    place(warning_, 248, 199 + down - up, 454, warning_height);
}

void MainWindow::show_picture(const Bytes& picture) {
    Bitmap bitmap = fitted_bitmap(picture, {218, 199});
    SendMessageW(picture_box_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.get()));
    picture_ = std::move(bitmap);
    // The box keeps its design size, the picture centred in it.
    lay_out();
    ShowWindow(picture_box_, picture_ ? SW_SHOW : SW_HIDE);
    ShowWindow(picture_message_, picture_ ? SW_HIDE : SW_SHOW);
    SetWindowTextW(picture_message_, status_text_.c_str());
}

void MainWindow::show_label(const std::wstring& text) {
    SetWindowTextW(label_, text.c_str());
}

// The list holds no texts of its own (it asks for each cell it shows): a day's rows, or a
// burst of them, are added at once however many there are.
void MainWindow::append_rows(const std::vector<WideRow>& rows) {
    if (rows.empty()) return;
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    rows_added_ = true;
    if (!draining_) show_added_rows();
}

void MainWindow::clear_rows() {
    rows_.clear();
    rows_added_ = false;
    ListView_SetItemCountEx(list_, 0, 0);
}

void MainWindow::give_cell(NMLVDISPINFOW& asked) const {
    LVITEMW& item = asked.item;
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
    item.pszText[0] = L'\0';
    const auto row = static_cast<std::size_t>(item.iItem);
    const auto column = static_cast<std::size_t>(item.iSubItem);
    if (item.iItem < 0 || row >= rows_.size() || item.iSubItem < 0 || column >= rows_[row].size())
        return;
    lstrcpynW(item.pszText, rows_[row][column].c_str(), item.cchTextMax);
}

void MainWindow::show_ledger_summary(const std::wstring& text) {
    SetWindowTextW(summary_, text.c_str());
}

void MainWindow::show_ledger_warning(const std::wstring& text) {
    warning_text_ = text;
    SetWindowTextW(warning_, text.c_str());
    ShowWindow(warning_, text.empty() ? SW_HIDE : SW_SHOW);
    lay_out();
}

void MainWindow::show_status(const std::wstring& text) {
    status_text_ = text;
    SetWindowTextW(status_, text.c_str());
    SetWindowTextW(picture_message_, text.c_str());
    fit_status();
}

LRESULT MainWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case CHANGES_MESSAGE:
            run_changes();
            return 0;
        // Shown for the first time: what follows runs once the window has been drawn.
        case WM_SHOWWINDOW:
            if (wparam != FALSE && !created_) {
                created_ = true;
                PostMessageW(window, CREATED_MESSAGE, 0, 0);
            }
            break;
        case CREATED_MESSAGE:
            if (on_created_) on_created_();
            return 0;
        // Closing only hides the window: the program goes on in the tray.
        case WM_CLOSE:
            hide();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == CHECK_BOX_ID && HIWORD(wparam) == BN_CLICKED) {
                voice_ticked_ = SendMessageW(check_box_, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (on_voice_) on_voice_(voice_ticked_);
            }
            return 0;
        case WM_NOTIFY: {
            auto& header = *reinterpret_cast<NMHDR*>(lparam);
            if (header.hwndFrom == list_ && header.code == LVN_GETDISPINFOW) {
                give_cell(*reinterpret_cast<NMLVDISPINFOW*>(lparam));
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) == warning_) {
                const auto context = reinterpret_cast<HDC>(wparam);
                SetTextColor(context, WARNING_COLOUR);
                SetBkColor(context, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lanhe
