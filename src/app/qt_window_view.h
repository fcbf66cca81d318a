#pragma once
// The main window as the worker threads see it. Every call is carried over to the window
// thread: changes are queued there in the order they were made, questions wait for the answer,
// and calls made on the window thread itself run at once.
#include <atomic>

#include "monitor/window_view.h"

namespace lanhe {

class MainWindow;
class Tray;

class QtWindowView : public WindowView {
public:
    // Made on the window thread.
    QtWindowView(MainWindow& window, Tray& tray);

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
    bool voice_reminder_ticked() override;
    // Takes the icon away on the window thread, before anything asked for after it.
    void remove_tray_icon() override;

private:
    template <typename Change>
    void change(Change&& change);

    MainWindow& window_;
    Tray& tray_;
    // 选择框1's state, kept current by its toggled signal, so that the monitor can read it for
    // every receipt without a round trip to the window thread (a burst of receipts would
    // otherwise wait for a repaint between rows).
    std::atomic<bool> voice_reminder_ticked_;
};

}  // namespace lanhe
