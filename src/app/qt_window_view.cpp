/*
 * Carries changes asked for by any thread over to the window's thread, where Qt requires widgets
 * to be used. Each setter converts its text on the calling thread, captures the result by value
 * and passes a closure to change(), which runs or queues it. The tick of the voice check box
 * travels the other way, through a copy kept up to date by a signal.
 */
#include "qt_window_view.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include "gbk_text.h"
#include "main_window.h"
#include "shown_text.h"
#include "tray.h"

namespace lanhe {

// toggled fires only on a change, so the starting state is read from the check box here.
QtWindowView::QtWindowView(MainWindow& window, Tray& tray)
    : window_(window), tray_(tray), voice_reminder_ticked_(window.voice_check_box().isChecked()) {
    QObject::connect(&window_.voice_check_box(), &QCheckBox::toggled, &window_.voice_check_box(),
                     [this](bool ticked) { voice_reminder_ticked_ = ticked; });
}

// On the window's thread the change is done before the call returns; from another thread it is
// queued, so the caller goes on before it shows, and one thread's changes keep their order. Queued
// closures outlive the call and must own what they capture.
template <typename Change>
void QtWindowView::change(Change&& change) {
    if (QThread::currentThread() == window_.thread()) {
        change();
    } else {
        QMetaObject::invokeMethod(&window_, std::forward<Change>(change), Qt::QueuedConnection);
    }
}

void QtWindowView::set_caption(const Text& caption) {
    change(
        [this, title = shown_line(qstring_from_text(caption))] { window_.setWindowTitle(title); });
}

void QtWindowView::set_width(int width) {
    change([this, width] { window_.set_outer_width(width); });
}

void QtWindowView::set_picture(const Bytes& picture) {
    change([this, picture] { window_.show_picture(picture); });
}

void QtWindowView::set_label(const Text& text) {
    change([this, label = qstring_from_text(text)] { window_.show_label(label); });
}

void QtWindowView::append_row(const std::vector<Text>& cells) {
    QStringList row;
    for (const Text& cell : cells) {
        row.push_back(qstring_from_text(cell));
    }
    change([this, row] { window_.append_row(row); });
}

void QtWindowView::append_rows(const std::vector<std::vector<Text>>& rows) {
    QList<QStringList> converted;
    converted.reserve(static_cast<qsizetype>(rows.size()));
    for (const std::vector<Text>& cells : rows) {
        QStringList row;
        for (const Text& cell : cells) row.push_back(qstring_from_text(cell));
        converted.push_back(row);
    }
    // The whole batch crosses as one queued call, so the list can lay it out once.
    change([this, converted] { window_.append_rows(converted); });
}

void QtWindowView::clear_rows() {
    change([this] { window_.clear_rows(); });
}

void QtWindowView::set_ledger_summary(const Text& text) {
    change([this, summary = qstring_from_text(text)] { window_.show_ledger_summary(summary); });
}

void QtWindowView::set_ledger_warning(const Text& text) {
    change([this, warning = qstring_from_text(text)] { window_.show_ledger_warning(warning); });
}

void QtWindowView::set_status(const Text& text, bool watching) {
    // Window and tray change in the same closure, so no other queued change comes between them.
    change([this, status = qstring_from_text(text), watching] {
        window_.show_status(status);
        tray_.show_status(watching, status);
    });
}

bool QtWindowView::voice_reminder_ticked() {
    // Reads the copy rather than the widget, so a worker neither touches the check box nor waits
    // for the window's thread.
    return voice_reminder_ticked_;
}

// Carried over like every change: the relaunch's end of the event loop, asked for after it,
// comes after it.
void QtWindowView::remove_tray_icon() {
    change([this] { tray_.remove(); });
}

}  // namespace lanhe
