/*
 * Shows the tray icon and runs the start-up sequence on a thread of its own: the QR code is
 * fetched and shown, the session's cookies are kept, the greetings are spoken, and a second thread
 * takes over the login.
 */
#include "start_up.h"

#include <thread>

#include "gbk_text.h"
#include "login_loop.h"
#include "platform/profile_file.h"
#include "program_state.h"
#include "settings_file.h"
#include "tray.h"
#include "voice/announce.h"
#include "voice/speech_cache.h"

namespace lanhe {
namespace {

// Steps 2 to 5 of the sequence: the QR code, the polling cookies, the greetings, the login.
void run_start_up_sequence()
{
    const Bytes qr_code = globals.session->get_qr_code(globals.login_uuid);
    globals.window->set_picture(qr_code);
    globals.login_cookies = globals.session->get_cookies();
    greet_and_check_restart();
    start_login_thread();
}

}  // namespace

void handle_created(Tray& tray)
{
    tray.show();
    // Set before the thread exists, so the sequence can never find it still false.
    globals.workers_started = true;
    std::thread(run_start_up_sequence).detach();
}

void greet_and_check_restart()
{
    speak_text(gbk("欢迎使用澜禾微信收款监控系统"));
    std::this_thread::sleep_for(globals.timings.greeting_pause);
    speak_text(gbk("请扫描二维码登录微信"));
    const Text restart = read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, SETTINGS_FILE);
    if (restart == "1") {
        // An empty value replaces the "1", so the next ordinary start does not announce a restart
        // again.
        write_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, SETTINGS_FILE);
        announce(gbk("系统重启成功，请扫描登录微信"), 0);
    }
}

void start_login_thread()
{
    std::thread(login_loop).detach();
}

}  // namespace lanhe
