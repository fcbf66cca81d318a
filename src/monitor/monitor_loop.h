#pragma once
// The monitor thread: watches the signed-in session for pay receipt notices.
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "monitor/receipt_rows.h"
#include "monitor/sync_backoff.h"
#include "monitor/watch_status.h"
#include "monitor/window_view.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "session/sync_message.h"

namespace lanhe {

class WxSession;

struct MonitorContext {
    WxSession& session;
    WindowView& window;
    // Takes every receipt before it is listed; tried again on the cycles while it fails.
    Ledger& ledger;
    const std::atomic<int>& is_quitting;    // set by the quit sequence on the window thread
    std::function<void()> restart_program;  // ends the process when the relaunch takes place
    // The voice of the receipt announcements.
    Announcer announce;
    // The pauses after sync checks that got no answer at all, made on `clock`; raising
    // `stop` cuts a pause short.
    Clock& clock;
    const StopSignal& stop;
    BackoffTiming backoff = {};
    // How long sync checks may go unanswered before the window and the voice say so.
    std::chrono::milliseconds lost_after = std::chrono::seconds(120);
    // The caption to put back once the service answers again after an outage.
    Text caption = {};
    // Where the connection's changes and the receipts are written; null: nowhere.
    Log* log = nullptr;
    // Told when an outage begins and ends and when the session is lost; may be null.
    WatchStatus* status = nullptr;
    // Called after every sync once its receipts are listed (the sync key has moved on); may
    // be empty.
    std::function<void()> synced = {};
};

// Runs until the process ends, the stop signal is raised or a restart could not take place. Each
// cycle asks the session whether there is news, fetches it and lists every new receipt among the
// messages. A lost session puts the disconnection into the caption and hands over to
// restart_program unless the user is quitting. Checks that go unanswered for `lost_after` put
// OUTAGE_CAPTION into the caption and speak OUTAGE_ALERT once, until the service answers again.
void monitor_loop(MonitorContext& context);

// Lists the receipts among one sync's messages: every application message (type "49")
// is parsed and offered to the list.
void list_receipts(const std::vector<SyncMessage>& messages, ReceiptRows& rows,
                   MonitorContext& context);

}  // namespace lanhe
