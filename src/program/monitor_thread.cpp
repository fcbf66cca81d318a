#include "program/monitor_thread.h"

#include "program/login_loop.h"
#include "monitor/monitor_loop.h"
#include "monitor/web_receipt_source.h"
#include "program/program.h"
#include "program/restart_program.h"
#include "program/resume_session.h"

namespace lanhe {

void start_monitor_thread(Program& program) {
    const bool started = program.start_monitor([&program] {
        WebReceiptSource source(program.session());
        MonitorContext context{
            .source = source,
            .window = program.window(),
            .voice_box = program.voice_box(),
            .ledger = program.ledger(),
            .is_quitting = program.is_quitting,
            .restart_program =
                [&program] {
                    program.watch().signed_out(UnwatchedCause::session_lost);
                    keep_push_part(program);
                    restart_program(program);
                },
            .announce = [&program](const Text& text, int) { program.announcements().news(text); },
            .announce_receipts =
                [&program](std::vector<ReceiptAnnouncement> receipts) {
                    program.announcements().receipts(std::move(receipts));
                },
            .clock = program.clock(),
            .stop = program.stop(),
            .backoff = program.timings().backoff,
            .lost_after = std::chrono::seconds(program.config().network.lost_after_s),
            .caption = welcome_caption(source.account().nick_name),
            .log = &program.log(),
            .status = &program.status(),
            .synced = [&program] { keep_session(program); },
            .reply_in_hand = &program.reply_in_hand(),
            .watch = &program.watch()};
        monitor_loop(context);
    });
    if (!started) return;
    // The session has started: the speech token is fetched now, so that the first receipt
    // does not wait for it.
    program.fetch_speech_token_ahead();
    // And the clips the cache lacks, one at a time behind the token, for the receipts that
    // come while the service is slow or gone.
    program.clip_fetcher().fetch_missing();
}

}  // namespace lanhe
