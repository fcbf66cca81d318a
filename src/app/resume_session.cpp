/*
 * Carries a login over from one run to the next through the session store. While the program runs,
 * keep_session() saves the whole session; at the end keep_push_part() replaces it with the part
 * that outlives a logout. At a start, resume_stored_session() tries the kept session on a copy and
 * moves it into the program's own session only when the server accepts it; false leaves the login
 * to the QR code.
 */
#include "resume_session.h"

#include <chrono>
#include <string>

#include "gbk_text.h"
#include "login_loop.h"
#include "program.h"
#include "session/stored_session.h"

namespace lanhe {
namespace {

std::int64_t unix_now(const Program& program) {
    using namespace std::chrono;
    return duration_cast<seconds>(program.clock.system_now().time_since_epoch()).count();
}

Text age_text(long long minutes) {
    return std::to_string(minutes) + " minutes";
}

}  // namespace

// Once is_quitting is set nothing is saved here, so a late call can't put back the tickets that
// the quit sequence has just dropped.
void keep_session(Program& program, bool signed_in) {
    if (!program.session_store || program.is_quitting != 0) return;
    const StoredSession stored = stored_from(*program.session, unix_now(program));
    if (stored.wxuin.empty() || stored.session_host.empty()) return;
    program.session_store->save(
        stored, signed_in ? SessionStore::Keep::sign_in : SessionStore::Keep::update);
}

// Doesn't test is_quitting, as quit_program() sets it before calling here. It has to run before
// the logout, while the session still holds what is read from it.
void keep_push_part(Program& program) {
    if (!program.session_store) return;
    const StoredSession stored = stored_from(*program.session, unix_now(program));
    // Not signed in: what an earlier run kept stays.
    if (stored.wxuin.empty() || stored.session_host.empty()) return;
    program.session_store->save(push_part(stored), SessionStore::Keep::last);
}

void forget_account(Program& program) {
    if (program.session_store) {
        program.session_store->forget();
        program.log.line("session", "the account is forgotten: nothing of it is kept");
    }
}

Text resumed_text(long long minutes) {
    return gbk("已恢复上次的登录（") + std::to_string(minutes) + gbk(" 分钟前）");
}

bool resume_stored_session(Program& program) {
    if (!program.session_store) return false;
    const std::int64_t now = unix_now(program);
    const auto stored = program.session_store->load(now, program.config.session.resume_hours);
    if (!stored || !stored->has_tickets()) return false;
    // Whole minutes, rounded down: a session saved 150 seconds ago counts as 2.
    const long long minutes = (now - stored->saved_at) / 60;
    // Tried on a session of its own: the QR code's cookies stay for the login that follows a
    // refusal.
    const std::unique_ptr<WxSession> trial = program.session->copy();
    trial->destroy();
    resume_into(*trial, *stored);
    int news = 0;
    const bool alive = trial->sync_check(news);
    // No answer says nothing about the tickets, so the store is left untouched, unlike after a
    // refusal.
    if (!trial->last_sync_check_replied()) {
        program.log.line("session", "the session kept " + age_text(minutes) +
                                        " ago got no answer: it stays kept, and the QR code "
                                        "signs in");
        return false;
    }
    // Both must hold to go on: the check reports the session alive and its retcode is 0.
    if (!alive || trial->last_sync_check_retcode() != 0) {
        program.log.line("session", "the session kept " + age_text(minutes) +
                                        " ago is refused (retcode " +
                                        std::to_string(trial->last_sync_check_retcode()) +
                                        "): its tickets are dropped, and the QR code signs in");
        program.session_store->save(push_part(*stored), SessionStore::Keep::last);
        return false;
    }
    // Only now is the program's own session changed.
    resume_into(*program.session, *stored);
    program.session_store->save(*stored, SessionStore::Keep::sign_in);
    const Text how = resumed_text(minutes);
    program.log.line("session", how + ": the session kept " + age_text(minutes) +
                                    " ago is taken up with its sync key");
    open_monitoring(program, stored->nick_name, how);
    return true;
}

}  // namespace lanhe
