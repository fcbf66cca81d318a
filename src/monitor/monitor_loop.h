#pragma once
// The monitor thread: watches a source of receipt notices (the signed-in web session) and takes
// each receipt through one pipeline: the notice read once, its sender checked, the reply's
// receipts kept in one ledger transaction, listed with the day's totals, then handed to the
// voice together while the voice box is ticked.
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "monitor/receipt_rows.h"
#include "monitor/receipt_sender.h"
#include "monitor/receipt_source.h"
#include "monitor/reply_in_hand.h"
#include "monitor/sign_in_watch.h"
#include "monitor/sync_backoff.h"
#include "monitor/voice_box.h"
#include "monitor/watch_status.h"
#include "monitor/window_view.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "session/sync_message.h"
#include "voice/announcement_queue.h"

namespace lanhe {

struct MonitorContext {
    ReceiptSource& source;
    WindowView& window;
    // Whether receipts are spoken, as the window last told it.
    const VoiceBox& voice_box;
    // Takes every receipt before it is listed; tried again on the cycles while it fails.
    Ledger& ledger;
    const std::atomic<int>& is_quitting;    // set by the quit sequence on the window thread
    std::function<void()> restart_program;  // ends the process when the relaunch takes place
    // The voice of the outage alert, and of the receipts when `announce_receipts` is empty.
    Announcer announce;
    // Takes the announcements of one reply's receipts at once and returns at once (the
    // program's announcement queue); empty: each goes to `announce`.
    std::function<void(std::vector<ReceiptAnnouncement>)> announce_receipts = {};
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
    // Held from each sync request until its receipts are in the ledger; may be null.
    ReplyInHand* reply_in_hand = nullptr;
    // Keeps an outage as unwatched time, with its reminders; may be null.
    SignInWatch* watch = nullptr;
};

// From this many sync replies in a row that cannot be read, the status line says so.
inline constexpr int UNREADABLE_REPLIES_TOLD = 3;

// Runs until the stop signal is raised, the source is lost (after restart_program) or ended
// while quitting. Each cycle asks the source whether there is news, fetches it and lists every new
// receipt among the messages. A lost source puts the disconnection into the caption and hands over
// to restart_program unless the user is quitting. Checks that go unanswered for `lost_after` put
// OUTAGE_CAPTION into the caption and speak OUTAGE_ALERT once, and the time from the first of
// them is unwatched, until the service answers again (OUTAGE_OVER). A sync reply the session
// cannot take counts as unanswered too: the service would send the same again and again.
// A source ended by the quit sequence ends the loop once the reply in hand is kept.
void monitor_loop(MonitorContext& context);

// Lists the receipts among one sync's messages: every application message (type "49") is
// parsed and, when it looks like a receipt, its sender checked (`senders`): anybody else's but
// the pay-notice account's are logged and left out. The receipts are recorded in one ledger
// transaction, then listed, then their announcements handed over together. How many receipt
// notices were kept.
std::size_t list_receipts(const std::vector<SyncMessage>& messages, ReceiptRows& rows,
                          ReceiptSenders& senders, MonitorContext& context);

}  // namespace lanhe
