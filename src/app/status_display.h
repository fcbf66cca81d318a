#pragma once
// Where the program's watch status is shown: the window (its status line, the picture box and
// the tray icon) and the log, at every change.
#include <ostream>

namespace lanhe {

class WatchStatus;
class WindowView;

// From now on, every change of `status` goes to `window`, the current state at once.
void show_status_changes(WatchStatus& status, WindowView& window);

// From now on, every change of `status` is written to `log` as one line, in UTF-8.
void log_status_changes(WatchStatus& status, std::ostream& log);

}  // namespace lanhe
