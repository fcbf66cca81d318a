#pragma once
// Bringing a window back to the shop: from hidden (the close button with a tray) or from
// minimised (the title bar's button, or the close button without a tray). show() alone maps a
// hidden window but leaves a minimised one iconic, so the minimised state is taken off first.
class QWidget;

namespace lanhe {

// Shows `window`, not minimised (maximised or full screen stays so), raised and active.
void bring_to_front(QWidget& window);

}  // namespace lanhe
