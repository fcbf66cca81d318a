#include "monitor/monitor_loop.h"

#include "monitor/disconnected_caption.h"
#include "monitor/sync_outage.h"
#include "session/wx_session.h"

namespace lanhe {

void list_receipts(const std::vector<SyncMessage>& messages, ReceiptRows& rows,
                   MonitorContext& context)
{
    for (const SyncMessage& message : messages) {
        if (message.msg_type != APP_MESSAGE_TYPE)
            continue;
        add_receipt_row(parse_receipt(message.content), rows, context.window, context.announce);
    }
}

namespace {

void report(MonitorContext& context, WatchState state)
{
    if (context.status)
        context.status->report(state);
}

void show_outage(SyncOutage::Change change, MonitorContext& context)
{
    if (change == SyncOutage::Change::began) {
        report(context, WatchState::out_of_reach);
        context.window.set_caption(OUTAGE_CAPTION);
        if (context.announce)
            context.announce(OUTAGE_ALERT, 0);
    } else if (change == SyncOutage::Change::ended) {
        report(context, WatchState::watching);
        if (!context.caption.empty())
            context.window.set_caption(context.caption);
    }
}

// A server that answers every check at once still gets no more than one a cycle.
void pause_rest_of_cycle(std::chrono::steady_clock::time_point started, MonitorContext& context)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        context.clock.steady_now() - started);
    if (elapsed < context.backoff.shortest_cycle)
        context.clock.sleep_for(context.backoff.shortest_cycle - elapsed, context.stop);
}

}  // namespace

void monitor_loop(MonitorContext& context)
{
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
            context.window.set_caption(disconnected_caption());
            if (context.is_quitting.load() == 0) {
                report(context, WatchState::session_lost);
                if (context.restart_program)
                    context.restart_program();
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
        if (context.stop.stop_requested())
            return;
        rows.keep_up(context.window);
        if (new_messages != 0) {
            context.session.sync_messages(messages);
            list_receipts(messages, rows, context);
        }
        if (answered)
            pause_rest_of_cycle(started, context);
    }
}

}  // namespace lanhe
