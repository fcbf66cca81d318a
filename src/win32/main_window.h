#pragma once
// The main window: the picture box of the login layout and, uncovered when the window is
// widened after login, the label, the check box and the receipt list of the monitoring layout,
// with the ledger's count and sum of today and its warning under the list, and the status line
// across the top. Made, changed and read on the window thread only; post() is the one way in
// from elsewhere.
#include <windows.h>
// The list view's types need the system's first.
#include <commctrl.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "text/types.h"
#include "win32/message_target.h"
#include "win32/picture.h"

namespace lanhe {

using WideRow = std::vector<std::wstring>;

class MainWindow final : public MessageTarget {
public:
    // Outer size of the login layout; the login thread widens it for monitoring.
    static constexpr SIZE LOGIN_SIZE{234, 258};
    static constexpr int MONITORING_WIDTH = 730;

    // Creates the window in its login layout, centred on the screen, not yet shown.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void show();
    void hide();
    // Runs once, on the window thread, when the window is first on screen (the program's
    // start-up follows from there).
    void set_created_handler(std::function<void()> on_created) {
        on_created_ = std::move(on_created);
    }

    // From any thread while the window lives (the workers are joined before it goes):
    // `change` runs on the window thread, after every change posted before it; on the window
    // thread itself it runs at once.
    void post(std::function<void()> change);

    void set_caption(const std::wstring& caption);
    // The window's outer width; its height stays.
    void set_outer_width(int width);
    // A picture fitted into 图片框1; empty or undecodable bytes clear it, and the box shows
    // the status line's text instead (why there is no QR code).
    void show_picture(const Bytes& picture);
    void show_label(const std::wstring& text);
    // Appends rows to 超级列表框1 and scrolls the last one into view.
    void append_rows(const std::vector<WideRow>& rows);
    void clear_rows();
    void show_ledger_summary(const std::wstring& text);
    // Red under the list; empty hides it.
    void show_ledger_warning(const std::wstring& text);
    void show_status(const std::wstring& text);

    // Whether 选择框1 is ticked; kept current as it is clicked, so any thread may ask.
    bool voice_ticked() const { return voice_ticked_; }
    // Runs on the window thread whenever 选择框1 is clicked, with its new state.
    void set_voice_handler(std::function<void(bool)> on_voice) { on_voice_ = std::move(on_voice); }

    HWND handle() const { return window_; }
    HWND picture_box() const { return picture_box_; }
    HWND picture_message() const { return picture_message_; }
    HWND label() const { return label_; }
    HWND voice_check_box() const { return check_box_; }
    HWND list() const { return list_; }
    HWND ledger_summary() const { return summary_; }
    HWND ledger_warning() const { return warning_; }
    HWND status_line() const { return status_; }

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    HWND add_control(const wchar_t* window_class, const wchar_t* text, DWORD style, int id);
    void build_controls();
    void build_list();
    void run_changes();
    void show_added_rows();
    void give_cell(NMLVDISPINFOW& asked) const;
    int text_height(HWND control, const std::wstring& text, int width) const;
    void fit_status();
    void lay_out();
    bool on_window_thread() const;

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HWND status_ = nullptr;
    HWND picture_box_ = nullptr;
    HWND picture_message_ = nullptr;
    HWND label_ = nullptr;
    HWND check_box_ = nullptr;
    HWND list_ = nullptr;
    HWND summary_ = nullptr;
    HWND warning_ = nullptr;
    Bitmap picture_;
    std::vector<WideRow> rows_;  // what 超级列表框1 shows
    std::wstring status_text_;
    std::wstring warning_text_;
    int status_extra_ = 0;
    bool created_ = false;
    bool draining_ = false;             // running the posted changes
    bool rows_added_ = false;           // since the list last scrolled to its end
    std::function<void()> on_created_;  // what the status line takes beyond its one line
    std::function<void(bool)> on_voice_;
    std::atomic<bool> voice_ticked_{true};
    std::mutex changes_lock_;
    std::deque<std::function<void()>> changes_;
    bool changes_posted_ = false;  // under changes_lock_
};

}  // namespace lanhe
