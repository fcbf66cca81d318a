/*
 * Subscribes the window and the log to the watch status; the callbacks hold plain references, so
 * both must outlive the last change the status reports.
 */
#include "status_display.h"

#include "monitor/watch_status.h"
#include "monitor/window_view.h"
#include "platform/log.h"
#include "text/encoding.h"

namespace lanhe {

void show_status_changes(WatchStatus& status, WindowView& window) {
    status.subscribe([&window](const WatchReport& report, const Text& text) {
        window.set_status(text, report.watching());
    });
}

void log_status_changes(WatchStatus& status, Log& log) {
    status.subscribe([&log](const WatchReport&, const Text& text) {
        log.line("connection", gbk("状态：") + text);
    });
}

}  // namespace lanhe
