#pragma once
// The main window as the worker threads see it. Every call is carried over to the window
// thread: changes are queued there in the order they were made (texts converted to UTF-16 on
// the calling thread), and calls made on the window thread itself run at once.
#include "monitor/window_view.h"
#include "win32/main_window.h"
#include "win32/tray.h"

namespace lanhe {

class Win32WindowView final : public WindowView {
public:
    // Made on the window thread.
    Win32WindowView(MainWindow& window, Tray& tray);

    void set_caption(const Text& caption) override;
    void set_width(int width) override;
    void set_picture(const Bytes& picture) override;
    void set_label(const Text& text) override;
    void append_row(const std::vector<Text>& cells) override;
    void append_rows(const std::vector<std::vector<Text>>& rows) override;
    void clear_rows() override;
    void set_ledger_summary(const Text& text) override;
    void set_ledger_warning(const Text& text) override;
    void set_status(const Text& text, bool watching) override;
    // 选择框1's state as last clicked, without a round trip to the window thread.
    bool voice_reminder_ticked() override;
    // Takes the icon away on the window thread, before anything asked for after it.
    void remove_tray_icon() override;

private:
    MainWindow& window_;
    Tray& tray_;
};

}  // namespace lanhe
