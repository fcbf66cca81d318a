#include "monitor_thread.h"

#include <thread>

#include "login_loop.h"
#include "monitor/monitor_loop.h"
#include "program.h"
#include "restart_program.h"
#include "resume_session.h"
#include "voice/speech_token.h"

namespace lanhe {

void start_monitor_thread(Program& program) {
    // The thread may run until the very end of the process, so its context is never freed.
    auto* context = new MonitorContext{
        .session = *program.session,
        .window = *program.window,
        .ledger = program.ledger,
        .is_quitting = program.is_quitting,
        .restart_program =
            [&program] {
                program.watch.signed_out(UnwatchedCause::session_lost);
                keep_push_part(program);
                restart_program(program);
            },
        .announce = [&program](const Text& text, int) { program.announcements.news(text); },
        .announce_receipts =
            [&program](std::vector<ReceiptAnnouncement> receipts) {
                program.announcements.receipts(std::move(receipts));
            },
        .clock = program.clock,
        .stop = program.stop,
        .backoff = program.timings.backoff,
        .lost_after = std::chrono::seconds(program.config.network.lost_after_s),
        .caption = welcome_caption(program.session->nick_name),
        .log = &program.log,
        .status = &program.status,
        .synced = [&program] { keep_session(program); },
        .reply_in_hand = &program.reply_in_hand,
        .watch = &program.watch};
    std::thread([context] { monitor_loop(*context); }).detach();
    // The session has started: the speech token is fetched now, so that the first receipt
    // does not wait for it.
    std::thread([&program] { fetch_speech_token_ahead(program.voice); }).detach();
    // And the clips the cache lacks, one at a time behind the token, for the receipts that
    // come while the service is slow or gone.
    program.clip_fetcher.fetch_missing();
}

}  // namespace lanhe
