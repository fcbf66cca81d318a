/*
 * Passes the program's view calls on to the main window and the tray. Each change converts its
 * text on the calling thread and posts a lambda that the window thread runs, while the check box
 * is read directly. The lambdas hold `this`, so the view, the window and the tray have to live
 * until the posted changes have run.
 */
#include "win32/win32_window_view.h"

#include "win32/wide_text.h"

namespace lanhe {
namespace {

// Each cell is cleaned on its own and none is dropped, so the columns keep their places.
WideRow shown_row(const std::vector<Text>& cells) {
    WideRow row;
    row.reserve(cells.size());
    for (const Text& cell : cells) row.push_back(shown_wide_line(cell));
    return row;
}

}  // namespace

Win32WindowView::Win32WindowView(MainWindow& window, Tray& tray) : window_(window), tray_(tray) {}

void Win32WindowView::set_caption(const Text& caption) {
    window_.post([this, shown = shown_wide_line(caption)] { window_.set_caption(shown); });
}

void Win32WindowView::set_width(int width) {
    window_.post([this, width] { window_.set_outer_width(width); });
}

void Win32WindowView::set_picture(const Bytes& picture) {
    // The bytes are captured by copy, since the caller's may be gone when the change runs.
    window_.post([this, picture] { window_.show_picture(picture); });
}

void Win32WindowView::set_label(const Text& text) {
    window_.post([this, shown = shown_wide_line(text)] { window_.show_label(shown); });
}

void Win32WindowView::append_row(const std::vector<Text>& cells) {
    window_.post([this, row = shown_row(cells)] { window_.append_rows({row}); });
}

void Win32WindowView::append_rows(const std::vector<std::vector<Text>>& rows) {
    std::vector<WideRow> shown;
    shown.reserve(rows.size());
    for (const std::vector<Text>& cells : rows) shown.push_back(shown_row(cells));
    // One change for the whole batch: no other posted change can come between its rows.
    window_.post([this, shown = std::move(shown)] { window_.append_rows(shown); });
}

void Win32WindowView::clear_rows() {
    window_.post([this] { window_.clear_rows(); });
}

void Win32WindowView::set_ledger_summary(const Text& text) {
    window_.post([this, shown = shown_wide_line(text)] { window_.show_ledger_summary(shown); });
}

void Win32WindowView::set_ledger_warning(const Text& text) {
    window_.post([this, shown = shown_wide_line(text)] { window_.show_ledger_warning(shown); });
}

void Win32WindowView::set_status(const Text& text, bool watching) {
    // Window and tray are updated in the same change, so both show the same status once it has
    // run.
    window_.post([this, shown = shown_wide_line(text), watching] {
        window_.show_status(shown);
        tray_.show_status(watching, shown);
    });
}

bool Win32WindowView::voice_reminder_ticked() {
    // Needs no post: the window keeps this state in an atomic.
    return window_.voice_ticked();
}

void Win32WindowView::remove_tray_icon() {
    // Posted like the rest, so the tray's state is touched on the window thread; whether the shell
    // agreed is not reported back.
    window_.post([this] { tray_.remove(); });
}

}  // namespace lanhe
