#include "program/start_up.h"

#include "text/encoding.h"
#include "program/login_loop.h"
#include "monitor/today_list.h"
#include "platform/profile_file.h"
#include "program/program.h"
#include "program/settings_file.h"
#include "voice/announce.h"
#include "voice/speech_cache.h"

namespace lanhe {
namespace {

// Today's list from the ledger and old announcement files cleared out, then the QR code, the
// polling cookies, the greetings and the login.
void run_start_up_sequence(Program& program) {
    show_today(program.ledger(), program.window());
    remove_old_announcements(program.voice());
    program.status().report(WatchState::fetching_code);
    NetworkFailure failure = NetworkFailure::none;
    const Bytes qr_code = program.session().get_qr_code(program.login_uuid, &failure);
    program.log().line("connection", qr_code.empty() ? "no QR code came from the service"
                                                     : "the QR code is shown");
    program.window().set_picture(qr_code);
    program.login_cookies = program.session().get_cookies();
    // Read before the greeting clears it: a restart follows a lost sign-in.
    program.watch().start(
        read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, program.settings_file()) == "1");
    // Without a code the login thread fetches one; the window says why there is none at once,
    // not after the greetings.
    if (qr_code.empty()) {
        program.login_uuid.clear();
        program.status().report_no_network(failure, program.timings().poll_retry_first);
    } else {
        program.status().report(WatchState::waiting_for_scan);
    }
    greet_and_check_restart(program);
    // A quit during the greetings ends the sequence: no login begins in a program that ends.
    if (!program.stop().stop_requested()) start_login_thread(program);
}

}  // namespace

void start_up(Program& program) {
    program.start_start_up([&program] { run_start_up_sequence(program); });
}

void greet_and_check_restart(Program& program) {
    speak_text(program.voice(), gbk("欢迎使用澜禾微信收款监控系统"));
    if (!program.clock().sleep_for(program.timings().greeting_pause, program.stop())) return;
    speak_text(program.voice(), gbk("请扫描二维码登录微信"));
    const auto& settings = program.settings_file();
    const Text restart = read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, settings);
    if (restart == "1") {
        program.log().line("restart", "started again after the lost session");
        write_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, settings);
        announce(program.voice(), gbk("系统重启成功，请扫描登录微信"), 0);
    }
}

void start_login_thread(Program& program) {
    program.start_login([&program] { login_loop(program); });
}

}  // namespace lanhe
