#pragma once
// What the user does with the receipts: the history window from the tray menu and the
// window's button, and a receipt's announcement again from the tray menu, the list or the
// history.
#include "text/types.h"

namespace lanhe {

class HistoryWindow;
class MainWindow;
class Program;
class Tray;

// Speaks the announcement of a receipt of `amount` again, through the voice of new receipts,
// on a thread of its own (speaking waits on the network); nobody waits for it.
void replay_receipt(Program& program, const Text& amount);

// "收款记录" opens the history on today; "重播上一笔" speaks the list's last receipt again,
// "重播此笔" the selected one.
void connect_receipt_actions(Program& program, MainWindow& window, Tray& tray,
                             HistoryWindow& history);

}  // namespace lanhe
