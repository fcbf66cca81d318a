/*
 * Keeps the signed-in session in the program's session store and tries to continue it at the next
 * start. resume_stored_session loads the record, tries it on a separate session and either opens
 * the monitor or leaves the QR code to sign in, asking the phone as well where the account can be
 * used for that. The prompt that ask_phone fills is then polled through poll_phone_prompt until
 * its uuid is empty. Without a session store nothing is kept or resumed.
 */
#include "program/resume_session.h"

#include <chrono>
#include <string>

#include "text/encoding.h"
#include "program/login_loop.h"
#include "program/program.h"
#include "session/push_login.h"
#include "session/stored_session.h"

namespace lanhe {
namespace {

// Takes the time from the program's own clock, so that saved_at and the age worked out from it
// follow the same source.
std::int64_t unix_now(Program& program) {
    using namespace std::chrono;
    return duration_cast<seconds>(program.clock().system_now().time_since_epoch()).count();
}

Text age_text(long long minutes) {
    return std::to_string(minutes) + " minutes";
}

}  // namespace

void keep_session(Program& program, bool signed_in) {
    // Nothing is written once a quit has begun, so a sync that finishes late cannot put the
    // session back into the store.
    if (!program.session_store() || program.is_quitting != 0) return;
    const StoredSession stored = stored_from(program.session(), unix_now(program));
    // A record without its account or host could not be taken up later, so the one already kept is
    // left as it is.
    if (stored.wxuin.empty() || stored.session_host.empty()) return;
    program.session_store()->save(
        stored, signed_in ? SessionStore::Keep::sign_in : SessionStore::Keep::update);
}

void keep_push_part(Program& program) {
    if (program.session_store()) program.session_store()->end_session();
}

void forget_account(Program& program) {
    if (program.session_store()) {
        program.session_store()->forget();
        program.log().line("session", "the account is forgotten: nothing of it is kept");
    }
}

namespace {

// Asks the service to prompt the phone of the kept account; the status says so while the QR
// code stays. A refusal, a 400 or no answer leaves the QR code alone.
void ask_phone(Program& program, const StoredSession& stored, long long minutes,
               PhonePrompt& prompt) {
    if (stored.wxuin.empty() || stored.session_host.empty()) return;
    // The request gets a copy, because the stored record is const and the caller goes on holding
    // it.
    Text cookies = stored.cookies;
    const auto uuid = request_push_login(program.http(), stored.session_host, stored.wxuin, cookies,
                                         program.clock());
    if (!uuid.ok()) {
        program.log().line("session",
                           "the phone was asked to confirm the login of the account "
                           "kept " +
                               age_text(minutes) + " ago: " + uuid.error() +
                               ", the QR code signs in");
        return;
    }
    prompt = {uuid.value(), program.login_cookies};
    program.log().line("session", "the phone is asked to confirm the login of the account kept " +
                                      age_text(minutes) + " ago; the QR code serves too");
    program.status().report(WatchState::waiting_for_scan,
                            gbk("已请求手机确认登录，也可扫描二维码"));
}

}  // namespace

bool poll_phone_prompt(Program& program, PhonePrompt& prompt) {
    Bytes avatar;
    NetworkFailure failure = NetworkFailure::none;
    const int status =
        program.session().poll_login(prompt.uuid, prompt.cookies, avatar, &failure, true);
    if (status == LOGIN_CONFIRMED) {
        program.status().report(WatchState::signing_in);
        Text refusal;
        if (program.session().complete_login(&refusal)) {
            program.log().line("connection", "signed in with the phone's confirmation");
            return true;
        }
        program.log().line("session", "the phone's confirmation gave no login: " + refusal);
    } else if (status != LOGIN_EXPIRED) {
        // Any other status leaves the uuid in place, and the next poll asks about the same prompt
        // again.
        return false;
    } else {
        program.log().line("session", "the phone's prompt expired; the QR code signs in");
    }
    // Reached both when the prompt expired and when the confirmed login was refused; the empty
    // uuid marks the prompt as over.
    prompt.uuid.clear();
    program.status().report(WatchState::waiting_for_scan);
    return false;
}

Text resumed_text(long long minutes) {
    return gbk("已恢复上次的登录（") + std::to_string(minutes) + gbk(" 分钟前）");
}

bool resume_stored_session(Program& program, PhonePrompt& prompt) {
    if (!program.session_store()) return false;
    const std::int64_t now = unix_now(program);
    const auto stored = program.session_store()->load(now, program.config().session.resume_hours);
    if (!stored) return false;
    // Whole minutes, rounded down: a session saved 7259 seconds ago gives 120.
    const long long minutes = (now - stored->saved_at) / 60;
    // A record cut down to the account has no tickets to try, so only the phone can be asked.
    if (!stored->has_tickets()) {
        ask_phone(program, *stored, minutes, prompt);
        return false;
    }
    // Tried on a session of its own: the QR code's cookies stay for the login that follows a
    // refusal.
    const std::unique_ptr<WxSession> trial = program.session().copy();
    trial->destroy();
    resume_into(*trial, *stored);
    int news = 0;
    const bool alive = trial->sync_check(news);
    // This must come before the check of the result: a lost connection would otherwise read as a
    // refusal and cost the kept tickets.
    if (!trial->last_sync_check_replied()) {
        program.log().line("session", "the session kept " + age_text(minutes) +
                                          " ago got no answer: it stays kept, and the QR code "
                                          "signs in");
        return false;
    }
    if (!alive || trial->last_sync_check_retcode() != 0) {
        program.log().line("session", "the session kept " + age_text(minutes) +
                                          " ago is refused (retcode " +
                                          std::to_string(trial->last_sync_check_retcode()) +
                                          "): its tickets are dropped, and the QR code signs in");
        // The record is cut down before the phone is asked, so the refused tickets are gone from
        // the store whatever comes of the prompt.
        program.session_store()->save(push_part(*stored), SessionStore::Keep::last);
        ask_phone(program, *stored, minutes, prompt);
        return false;
    }
    // The program's session is filled from the stored record, not from the trial, and only now
    // that the service has accepted it; until here its own state was untouched.
    resume_into(program.session(), *stored);
    program.session_store()->save(*stored, SessionStore::Keep::sign_in);
    const Text how = resumed_text(minutes);
    program.log().line("session", how + ": the session kept " + age_text(minutes) +
                                      " ago is taken up with its sync key");
    open_monitoring(program, stored->nick_name, how);
    return true;
}

}  // namespace lanhe
