#include "login_loop.h"

#include <algorithm>
#include <thread>

#include "convert_image.h"
#include "gbk_text.h"
#include "monitor_thread.h"
#include "program_state.h"

namespace lanhe {
namespace {

// The scanning user's picture, as a JPEG when it converts, replaces the QR code.
void show_scanned()
{
    globals.window->set_caption(gbk("请点击确认按钮"));
    Bytes jpeg;
    if (convert_image(globals.avatar_image, IMAGE_JPEG, jpeg)) {
        globals.avatar_image = std::move(jpeg);
    }
    globals.window->set_picture(globals.avatar_image);
}

// An expired code is replaced by a fresh one, shown as at start. False when none came.
bool show_fresh_qr_code()
{
    const Bytes qr_code = globals.session->get_qr_code(globals.login_uuid);
    globals.window->set_caption(gbk("微信登陆"));
    globals.window->set_picture(qr_code);
    globals.login_cookies = globals.session->get_cookies();
    return !qr_code.empty();
}

}  // namespace

// A dead network is not polled flat out.
std::chrono::milliseconds next_poll_pause(std::chrono::milliseconds pause, bool answered)
{
    const ProgramTimings& timings = globals.timings;
    if (answered) {
        return std::chrono::milliseconds::zero();
    }
    if (pause == std::chrono::milliseconds::zero()) {
        return timings.poll_retry_first;
    }
    return std::min(pause * 2, timings.poll_retry_max);
}

void login_loop()
{
    auto pause = std::chrono::milliseconds::zero();
    while (globals.is_quitting == 0) {
        const int status = globals.session->poll_login(globals.login_uuid, globals.login_cookies,
                                                       globals.avatar_image);
        if (status == LOGIN_SCANNED) {
            show_scanned();
        }
        if (status == LOGIN_CONFIRMED && globals.session->complete_login()) {
            start_monitoring();
            globals.login_finished = true;
            return;
        }
        // A refused ticket is not asked for again flat out: the service goes on confirming the
        // same code at every poll.
        bool answered = status != LOGIN_NO_CODE && status != LOGIN_CONFIRMED;
        if (status == LOGIN_EXPIRED) {
            answered = show_fresh_qr_code();
        }
        pause = next_poll_pause(pause, answered);
        std::this_thread::sleep_for(pause);
    }
    globals.login_finished = true;
}

Text welcome_caption(const Text& nick_name)
{
    return gbk("亲爱的") + nick_name + gbk("，欢迎您使用微信收款监控系统");
}

void start_monitoring()
{
    Text nick_name;
    globals.session->init_session(nick_name);
    globals.window->set_width(MONITORING_WIDTH);
    globals.window->set_caption(welcome_caption(nick_name));
    if (globals.start_monitor_thread) {
        globals.start_monitor_thread();
    } else {
        start_monitor_thread();
    }
}

}  // namespace lanhe
