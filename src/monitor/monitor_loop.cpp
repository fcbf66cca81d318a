#include "monitor/monitor_loop.h"

#include "monitor/disconnected_caption.h"
#include "monitor/sync_outage.h"
#include "session/sync_reply.h"

namespace lanhe {
namespace {

void log_line(MonitorContext& context, std::string_view category, const Text& text) {
    if (context.log) context.log->line(category, text);
}

// Whether the receipt was listed, or was in the ledger already.
void log_receipt(MonitorContext& context, const ReceiptNotice& notice, bool listed) {
    const Text receipt = "amount " + notice.amount + ", match code " + notice.match_code;
    log_line(context, "receipt",
             (listed ? "listed: " : "already in the ledger, not listed again: ") + receipt);
}

void hand_over(std::vector<ReceiptAnnouncement> announcements, MonitorContext& context) {
    if (announcements.empty()) return;
    if (context.announce_receipts) {
        context.announce_receipts(std::move(announcements));
        return;
    }
    if (!context.announce) return;
    for (const ReceiptAnnouncement& announcement : announcements)
        context.announce(announcement.text, 0);
}

// A receipt-like message from anybody but the pay-notice account is no payment: logged and
// left out. One whose sender could not be checked is a payment all the same, marked.
bool keep_by_sender(const SyncMessage& message, ReceiptNotice& notice, ReceiptSenders& senders,
                    MonitorContext& context) {
    const SenderCheck sender = senders.check(message);
    const Text receipt = "amount " + notice.amount + ", match code " + notice.match_code;
    if (sender == SenderCheck::other) {
        log_line(context, "receipt",
                 "ignored, not from the pay-notice account but from " +
                     message.from_user_name.substr(0, 80) + ": " + receipt);
        return false;
    }
    if (sender == SenderCheck::unverified) {
        notice.sender_unverified = true;
        log_line(context, "receipt",
                 "the service could not be asked who sent it; kept, marked unverified: " + receipt);
    }
    return true;
}

}  // namespace

std::size_t list_receipts(const std::vector<SyncMessage>& messages, ReceiptRows& rows,
                          ReceiptSenders& senders, MonitorContext& context) {
    std::vector<ReceiptNotice> notices;
    for (const SyncMessage& message : messages) {
        if (message.msg_type != APP_MESSAGE_TYPE) continue;
        ReceiptNotice notice = parse_receipt(message.content);
        // Without an amount it is another application message.
        if (notice.amount.empty() || !keep_by_sender(message, notice, senders, context)) continue;
        notices.push_back(std::move(notice));
    }
    if (notices.empty()) return 0;
    const std::vector<RecordResult> results = rows.take_all(notices);
    const bool spoken = context.voice_box.ticked();
    std::vector<ReceiptAnnouncement> announcements;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const bool listed = list_receipt(notices[i], results[i], rows, context.window);
        log_receipt(context, notices[i], listed);
        if (!listed) continue;
        if (spoken)
            announcements.push_back(
                {receipt_announcement(notices[i].amount), results[i].receipt.fen});
        else
            log_line(context, "announce",
                     "none (the voice box is not ticked): amount " + notices[i].amount +
                         ", match code " + notices[i].match_code);
    }
    hand_over(std::move(announcements), context);
    return notices.size();
}

namespace {

void report(MonitorContext& context, WatchState state) {
    if (context.status) context.status->report(state);
}

void show_outage(SyncOutage::Change change, MonitorContext& context,
                 std::chrono::system_clock::time_point unanswered_from) {
    if (change == SyncOutage::Change::began) {
        log_line(context, "connection",
                 "the service has not answered the sync checks for " +
                     std::to_string(context.lost_after.count()) + " ms");
        report(context, WatchState::out_of_reach);
        if (context.watch) context.watch->signed_out(UnwatchedCause::network_down, unanswered_from);
        context.window.set_caption(OUTAGE_CAPTION);
        if (context.announce) context.announce(OUTAGE_ALERT, 0);
    } else if (change == SyncOutage::Change::ended) {
        log_line(context, "connection", "the service answers the sync checks again");
        report(context, WatchState::watching);
        if (context.watch) context.watch->signed_in();
        if (!context.caption.empty()) context.window.set_caption(context.caption);
        if (context.announce) context.announce(OUTAGE_OVER, 0);
    }
}

// A reply the session could not take is logged each time; from the third in a row the status
// line says that receipts may be missed, until one is taken again.
void note_sync_reply(const SyncReplyCheck& reply, int& unreadable_in_row, MonitorContext& context) {
    const bool unreadable = !reply.taken() && reply.fault != SyncReplyFault::no_reply;
    if (!reply.taken())
        log_line(context, "connection",
                 "the sync reply was not taken (" + sync_reply_fault_text(reply) + ")");
    unreadable_in_row = unreadable ? unreadable_in_row + 1 : 0;
    if (!context.status) return;
    if (unreadable_in_row >= UNREADABLE_REPLIES_TOLD)
        context.status->report_unreadable_replies(true);
    else if (unreadable_in_row == 0)
        context.status->report_unreadable_replies(false);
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
    ReceiptSource& source = context.source;
    std::vector<SyncMessage> messages;
    int new_messages = 0;
    const SourceAccount account = source.account();
    ReceiptRows rows(context.ledger, context.clock,
                     {account.user_name, account.nick_name, account.uin});
    SyncBackoff backoff(context.backoff);
    ReceiptSenders senders(source.known_contacts(),
                           [&source](const Text& user_name) { return source.look_up(user_name); });
    SyncOutage outage(context.lost_after);
    int unreadable_in_row = 0;
    // When the first check of the present run without an answer went out.
    auto unanswered_from = context.clock.system_now();
    bool unanswered = false;
    for (;;) {
        const auto started = context.clock.steady_now();
        const auto sent = context.clock.system_now();
        const bool alive = source.wait_for_news(new_messages);
        if (!alive) {
            log_line(context, "connection", "the session is lost");
            context.window.set_caption(disconnected_caption());
            if (context.is_quitting.load() == 0) {
                report(context, WatchState::session_lost);
                if (context.restart_program) context.restart_program();
                return;  // relaunching, or the restart could not take place
            }
        }
        // The service's long poll paces the loop; without an answer (no network, or a session
        // that is gone while the user quits) the loop would spin, so it pauses instead; and a
        // server that answers at once is not asked again at once either.
        const bool check_answered = alive && source.last_wait_answered();
        if (!check_answered) context.clock.sleep_for(backoff.after_failure(), context.stop);
        // The user quits: the source answers nothing more.
        if (context.stop.stop_requested() || source.stopped() == SourceEnd::quitting) return;
        rows.keep_up(context.window);
        bool answered = check_answered;
        std::size_t receipts = 0;
        if (new_messages != 0) {
            std::unique_lock<std::mutex> in_hand;
            if (context.reply_in_hand) in_hand = context.reply_in_hand->hold();
            // The quit sequence may have begun while the lock was awaited.
            if (context.stop.stop_requested()) return;
            source.fetch_news(messages);
            const SyncReplyCheck reply = source.last_fetch();
            note_sync_reply(reply, unreadable_in_row, context);
            answered = answered && reply.taken();
            receipts = list_receipts(messages, rows, senders, context);
            // Only once its receipts are in the ledger, still under the lock: a start after a
            // crash in between fetches them again with the key kept before.
            if (context.synced) context.synced();
        }
        if (!answered && !unanswered) unanswered_from = sent;
        unanswered = !answered;
        show_outage(outage.after_check(answered, context.clock.steady_now()), context,
                    unanswered_from);
        if (answered) {
            backoff.after_answer();
            // Payments are coming in: the next check goes at once, the service may hold more.
            if (receipts == 0) pause_rest_of_cycle(started, context);
        } else if (check_answered) {
            // The same reply would come again at once.
            context.clock.sleep_for(backoff.after_failure(), context.stop);
        }
    }
}

}  // namespace lanhe
