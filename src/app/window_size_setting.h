#pragma once
// The monitoring window's size kept across runs in sz.ini (section 设置, key 窗口大小, "900x600"),
// so that a counter's enlarged window comes back so at the next sign-in.
#include "text/types.h"

namespace lanhe {

class MainWindow;

inline constexpr const char* WINDOW_SIZE_KEY = "窗口大小";

// Hands `window` the size sz.ini keeps (nothing when it holds none or no size), then writes
// every size the shop gives it back to `settings_file` (GBK), once the resizing has paused.
// On the window thread.
void keep_window_size(MainWindow& window, const Text& settings_file);

}  // namespace lanhe
