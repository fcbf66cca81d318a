#include "program/login_loop.h"

#include <algorithm>

#include "text/encoding.h"
#include "program/monitor_thread.h"
#include "program/program.h"
#include "program/resume_session.h"
#include "program/start_up.h"
#include "voice/announce.h"

namespace lanhe {
namespace {

// The scanning user's picture, as a JPEG when it converts, replaces the QR code.
void show_scanned(Program& program) {
    program.window().set_caption(gbk("请点击确认按钮"));
    program.avatar_image = program.as_jpeg(program.avatar_image);
    program.window().set_picture(program.avatar_image);
    program.status().report(WatchState::scanned);
}

// What the login thread carries from one poll to the next.
struct LoginPace {
    std::chrono::milliseconds pause{0};
    NetworkFailure failure = NetworkFailure::none;
};

// A dead or expired code is replaced by a fresh one, shown as at start. Without a code the
// uuid is emptied, so that the next round fetches one instead of polling for nothing.
bool show_fresh_qr_code(Program& program, LoginPace& pace) {
    program.login_uuid.clear();
    const Bytes qr_code = program.session().get_qr_code(program.login_uuid, &pace.failure);
    program.window().set_caption(gbk("微信登陆"));
    program.window().set_picture(qr_code);
    program.login_cookies = program.session().get_cookies();
    if (qr_code.empty()) {
        program.login_uuid.clear();
        return false;
    }
    return true;
}

// No code to poll: one is fetched, and until one comes the status says what failed and when
// the next try is.
bool fetch_code(Program& program, LoginPace& pace) {
    program.status().report(WatchState::fetching_code);
    if (show_fresh_qr_code(program, pace)) {
        program.status().report(WatchState::waiting_for_scan);
        return true;
    }
    return false;
}

// The service refused the confirmed login: its reason stays in the status line over a fresh
// code, and is said once; the refused code is not exchanged again.
bool refuse_login(Program& program, const Text& refusal, LoginPace& pace) {
    program.log().line("connection", "the login was refused: " + refusal);
    program.watch().signed_out(UnwatchedCause::login_refused);
    const bool fresh = show_fresh_qr_code(program, pace);
    program.status().report(WatchState::login_refused, refusal);
    announce(program.voice(), gbk("微信拒绝了这次登录，请看窗口里的说明"), 0);
    return fresh;
}

// A poll that got the service's answer ends a network outage of the login.
void after_answer(Program& program) {
    const WatchState state = program.status().current().state;
    if (state == WatchState::no_network || state == WatchState::fetching_code) {
        program.status().report(WatchState::waiting_for_scan);
    }
}

// One round of the login; true once signed in.
bool login_round(Program& program, LoginPace& pace, bool& answered) {
    pace.failure = NetworkFailure::none;
    if (program.login_uuid.empty()) {
        answered = fetch_code(program, pace);
        return false;
    }
    const int status = program.session().poll_login(program.login_uuid, program.login_cookies,
                                                    program.avatar_image, &pace.failure);
    answered = status != LOGIN_NO_CODE;
    if (status == LOGIN_SCANNED) {
        program.log().line("connection", "the QR code is scanned");
        show_scanned(program);
    } else if (status == LOGIN_WAITING) {
        after_answer(program);
    } else if (status == LOGIN_EXPIRED) {
        program.log().line("connection", "the QR code expired: a fresh one");
        answered = show_fresh_qr_code(program, pace);
        if (answered) {
            program.status().report(WatchState::waiting_for_scan);
        }
    } else if (status == LOGIN_CONFIRMED) {
        program.status().report(WatchState::signing_in);
        Text refusal;
        if (program.session().complete_login(&refusal)) {
            program.log().line("connection", "signed in");
            return true;
        }
        // A ticket that got no answer is asked for again, not flat out: the service goes on
        // confirming the same code at every poll.
        answered = !refusal.empty() && refuse_login(program, refusal, pace);
    }
    return false;
}

}  // namespace

// A dead network is not polled flat out.
std::chrono::milliseconds next_poll_pause(const ProgramTimings& timings,
                                          std::chrono::milliseconds pause, bool answered) {
    if (answered) {
        return std::chrono::milliseconds::zero();
    }
    if (pause == std::chrono::milliseconds::zero()) {
        return timings.poll_retry_first;
    }
    return std::min(pause * 2, timings.poll_retry_max);
}

void login_loop(Program& program) {
    // The quit sequence may have begun while the thread was starting.
    if (program.stop().stop_requested()) return;
    PhonePrompt prompt;
    if (resume_stored_session(program, prompt)) {
        return;
    }
    LoginPace pace;
    while (program.is_quitting == 0) {
        // The phone's prompt and the QR code are polled in turn: whichever is confirmed first
        // signs in.
        if (!prompt.uuid.empty() && poll_phone_prompt(program, prompt)) {
            start_monitoring(program);
            return;
        }
        bool answered = false;
        if (login_round(program, pace, answered)) {
            start_monitoring(program);
            return;
        }
        pace.pause = next_poll_pause(program.timings(), pace.pause, answered);
        if (pace.pause != std::chrono::milliseconds::zero()) {
            if (pace.failure != NetworkFailure::none) {
                program.status().report_no_network(pace.failure, pace.pause);
            }
            program.clock().sleep_for(pace.pause, program.stop());
        }
    }
}

void login_again(Program& program) {
    program.session().destroy();
    program.login_cookies.clear();
    program.avatar_image.clear();
    LoginPace pace;
    program.status().report(WatchState::fetching_code);
    const bool shown = show_fresh_qr_code(program, pace);
    program.log().line("connection",
                       shown ? "the QR code is shown" : "no QR code came from the service");
    // Without a code the login thread fetches one, and the status says why there is none.
    program.status().report(WatchState::relaunch_failed);
    start_login_thread(program);
}

Text welcome_caption(const Text& nick_name) {
    return gbk("亲爱的") + nick_name + gbk("，欢迎您使用微信收款监控系统");
}

void start_monitoring(Program& program) {
    Text nick_name;
    program.session().init_session(nick_name);
    keep_session(program, true);
    open_monitoring(program, nick_name);
}

void open_monitoring(Program& program, const Text& nick_name, const Text& how) {
    program.watch().signed_in();
    program.window().set_width(MONITORING_WIDTH);
    program.window().set_caption(welcome_caption(nick_name));
    program.status().report(WatchState::watching, how);
    start_monitor_thread(program);
}

}  // namespace lanhe
