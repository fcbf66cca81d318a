#include "monitor/monitor_loop.h"

#include "monitor/disconnected_caption.h"
#include "monitor/sync_outage.h"
#include "session/wx_session.h"

namespace lanhe {
namespace {

void log_line(MonitorContext& context, std::string_view category, const Text& text) {
    if (context.log) context.log->line(category, text);
}

// Whether the notice was listed, or was in the ledger already; nothing for other messages.
void log_receipt(MonitorContext& context, const ReceiptNotice& notice, bool listed) {
    if (notice.amount.empty()) return;  // not a receipt: another application message
    const Text receipt = "amount " + notice.amount + ", match code " + notice.match_code;
    log_line(context, "receipt",
             (listed ? "listed: " : "already in the ledger, not listed again: ") + receipt);
}

}  // namespace

void list_receipts(const std::vector<SyncMessage>& messages, ReceiptRows& rows,
                   MonitorContext& context) {
    for (const SyncMessage& message : messages) {
        if (message.msg_type != APP_MESSAGE_TYPE) continue;
        const ReceiptNotice notice = parse_receipt(message.content);
        bool announced = false;
        // The row is in the list once it is announced: the log tells the listing first, then
        // the announcement's outcome.
        const Announcer announce = [&](const Text& text, int voice) {
            announced = true;
            log_receipt(context, notice, true);
            if (context.announce) context.announce(text, voice);
        };
        const bool listed = add_receipt_row(notice, rows, context.window, announce);
        if (announced) continue;
        log_receipt(context, notice, listed);
        if (listed && !notice.amount.empty())
            log_line(context, "announce",
                     "none (the voice box is not ticked): amount " + notice.amount +
                         ", match code " + notice.match_code);
    }
}

namespace {

void report(MonitorContext& context, WatchState state) {
    if (context.status) context.status->report(state);
}

void show_outage(SyncOutage::Change change, MonitorContext& context) {
    if (change == SyncOutage::Change::began)
        log_line(context, "connection",
                 "the service has not answered the sync checks for " +
                     std::to_string(context.lost_after.count()) + " ms");
    else if (change == SyncOutage::Change::ended)
        log_line(context, "connection", "the service answers the sync checks again");
    if (change == SyncOutage::Change::began) {
        report(context, WatchState::out_of_reach);
        context.window.set_caption(OUTAGE_CAPTION);
        if (context.announce) context.announce(OUTAGE_ALERT, 0);
    } else if (change == SyncOutage::Change::ended) {
        report(context, WatchState::watching);
        if (!context.caption.empty()) context.window.set_caption(context.caption);
    }
}

// A server that answers every check at once still gets no more than one a cycle.
void pause_rest_of_cycle(std::chrono::steady_clock::time_point started, MonitorContext& context) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.steady_now() - started);
    if (elapsed < context.backoff.shortest_cycle)
        context.clock.sleep_for(context.backoff.shortest_cycle - elapsed, context.stop);
}

}  // namespace

void monitor_loop(MonitorContext& context) {
    std::vector<SyncMessage> messages;
    int new_messages = 0;
    ReceiptRows rows(context.ledger, context.clock,
                     {context.session.user_name, context.session.nick_name});
    SyncBackoff backoff(context.backoff);
    SyncOutage outage(context.lost_after);
    for (;;) {
        const auto started = context.clock.steady_now();
        const bool alive = context.session.sync_check(new_messages);
        if (!alive) {
            log_line(context, "connection", "the session is lost");
            context.window.set_caption(disconnected_caption());
            if (context.is_quitting.load() == 0) {
                report(context, WatchState::session_lost);
                if (context.restart_program) context.restart_program();
                return;  // the relaunch did not take place
            }
        }
        // The service's long poll paces the loop; without an answer (no network, or a session
        // that is gone while the user quits) the loop would spin, so it pauses instead; and a
        // server that answers at once is not asked again at once either.
        const bool answered = alive && context.session.last_sync_check_replied();
        show_outage(outage.after_check(answered, context.clock.steady_now()), context);
        if (answered)
            backoff.after_answer();
        else
            context.clock.sleep_for(backoff.after_failure(), context.stop);
        // The user quits: the process is ending, and the session answers nothing more.
        if (context.stop.stop_requested()) return;
        rows.keep_up(context.window);
        if (new_messages != 0) {
            context.session.sync_messages(messages);
            list_receipts(messages, rows, context);
            // Only once its receipts are in the ledger: a start after a crash in between
            // fetches them again with the key kept before.
            if (context.synced) context.synced();
        }
        if (answered) pause_rest_of_cycle(started, context);
    }
}

}  // namespace lanhe
