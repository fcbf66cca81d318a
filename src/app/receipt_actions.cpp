/*
 * Wires the windows' requests about receipts to what answers them: history requests open the
 * history window, replay requests go through replay_receipt() to the announcements. The handlers
 * hold references, so the program must outlive both windows.
 */
#include "receipt_actions.h"

#include "gbk_text.h"
#include "history_window.h"
#include "main_window.h"
#include "monitor/receipt_rows.h"
#include "program/program.h"
#include "tray.h"

namespace lanhe {

void replay_receipt(Program& program, const Text& amount) {
    // With no amount there is nothing to announce.
    if (amount.empty()) return;
    program.announcements().news(receipt_announcement(amount));
}

void connect_receipt_actions(Program& program, MainWindow& window, Tray& tray,
                             HistoryWindow& history) {
    const auto open_history = [&history] { history.open_today(); };
    QObject::connect(&window, &MainWindow::history_requested, &history, open_history);
    QObject::connect(&tray.history_action(), &QAction::triggered, &history, open_history);
    QObject::connect(
        &window, &MainWindow::replay_requested, &window,
        [&program](const QString& amount) { replay_receipt(program, text_from_qstring(amount)); });
    // The amount is read at the click, so it is the latest one then.
    QObject::connect(&tray.replay_action(), &QAction::triggered, &window, [&program, &window] {
        replay_receipt(program, text_from_qstring(window.last_amount()));
    });
}

}  // namespace lanhe
