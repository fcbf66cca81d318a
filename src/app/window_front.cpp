/*
 * Clears only the minimised bit, then shows, raises and activates the window.
 */
#include "window_front.h"

#include <QWidget>

namespace lanhe {

void bring_to_front(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace lanhe
