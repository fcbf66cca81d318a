/*
 * Restores the window's size from the settings file and writes later sizes back after a pause.
 * Each resize puts the newest size in a shared value and restarts a one-shot timer; once a second
 * passes without a resize, the timer's handler gives that size to the window and to the file.
 */
#include "window_size_setting.h"

#include <QRegularExpression>
#include <QTimer>
#include <iostream>
#include <memory>

#include "gbk_text.h"
#include "main_window.h"
#include "platform/file_names.h"
#include "platform/profile_file.h"
#include "program/settings_file.h"

namespace lanhe {
namespace {

// A drag resizes many times a second; the file is written once it has stopped.
constexpr int WRITE_PAUSE_MS = 1000;
// Larger than any screen: a value past it is not a size this program wrote.
constexpr int LARGEST = 16384;

// "900x600" gives 900 by 600. Text of another form, or a side over the limit as in "20000x600",
// gives an invalid QSize. Five digits at most keep toInt() within range.
QSize size_of(const Text& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch()) return {};
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    return size.width() <= LARGEST && size.height() <= LARGEST ? size : QSize();
}

}  // namespace

void keep_window_size(MainWindow& window, const Text& settings_file) {
    window.remember_size(
        size_of(read_profile_string(SETTINGS_SECTION, gbk(WINDOW_SIZE_KEY), {}, settings_file)));
    auto* pause = new QTimer(&window);
    pause->setSingleShot(true);
    pause->setInterval(WRITE_PAUSE_MS);
    // Shared by both handlers, which outlive this call; it goes when the last of them is
    // disconnected.
    auto size = std::make_shared<QSize>();
    QObject::connect(&window, &MainWindow::resized, pause, [pause, size](QSize outer) {
        *size = outer;
        pause->start();
    });
    QObject::connect(pause, &QTimer::timeout, &window, [&window, size, settings_file] {
        window.remember_size(*size);
        const Text value = std::to_string(size->width()) + "x" + std::to_string(size->height());
        if (!write_profile_string(SETTINGS_SECTION, gbk(WINDOW_SIZE_KEY), value, settings_file))
            std::cerr << file_name_from_text(settings_file) << ": cannot keep the window's size\n";
    });
}

}  // namespace lanhe
