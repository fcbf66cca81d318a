#include "monitor/monitor_loop.h"

#include "monitor/disconnected_caption.h"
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

void monitor_loop(MonitorContext& context)
{
    std::vector<SyncMessage> messages;
    int new_messages = 0;
    ReceiptRows rows(context.ledger, context.clock,
                     {context.session.user_name, context.session.nick_name});
    SyncBackoff backoff(context.backoff);
    for (;;) {
        const bool alive = context.session.sync_check(new_messages);
        if (!alive) {
            context.window.set_caption(disconnected_caption());
            if (context.is_quitting.load() == 0) {
                if (context.restart_program)
                    context.restart_program();
                return;  // the relaunch did not take place
            }
        }
        // The service's long poll paces the loop; without an answer (no network, or a session
        // that is gone while the user quits) the loop would spin, so it pauses instead.
        if (alive && context.session.last_sync_check_replied())
            backoff.after_answer();
        else
            context.clock.sleep_for(backoff.after_failure(), context.stop);
        // The user quits: the process is ending, and the session answers nothing more.
        if (context.stop.stop_requested())
            return;
        rows.keep_up(context.window);
        if (new_messages == 0)
            continue;
        context.session.sync_messages(messages);
        list_receipts(messages, rows, context);
    }
}

}  // namespace lanhe
