#pragma once
// Where the program's watch status is shown: the window (its status line, the picture box and
// the tray icon) and the log, at every change.
namespace lanhe {

class Log;
class WatchStatus;
class WindowView;

// From now on, every change of `status` goes to `window`, the current state at once.
void show_status_changes(WatchStatus& status, WindowView& window);

// From now on, every change of `status` is written to `log` as one line.
void log_status_changes(WatchStatus& status, Log& log);

}  // namespace lanhe
