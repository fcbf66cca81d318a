#include "login_loop.h"

#include <algorithm>

#include "convert_image.h"
#include "gbk_text.h"
#include "monitor_thread.h"
#include "program.h"

namespace lanhe {
namespace {

// The scanning user's picture, as a JPEG when it converts, replaces the QR code.
void show_scanned(Program& program)
{
    program.window->set_caption(gbk("请点击确认按钮"));
    Bytes jpeg;
    if (convert_image(program.avatar_image, IMAGE_JPEG, jpeg)) {
        program.avatar_image = std::move(jpeg);
    }
    program.window->set_picture(program.avatar_image);
}

// An expired code is replaced by a fresh one, shown as at start. False when none came.
bool show_fresh_qr_code(Program& program)
{
    const Bytes qr_code = program.session->get_qr_code(program.login_uuid);
    program.window->set_caption(gbk("微信登陆"));
    program.window->set_picture(qr_code);
    program.login_cookies = program.session->get_cookies();
    return !qr_code.empty();
}

}  // namespace

// A dead network is not polled flat out.
std::chrono::milliseconds next_poll_pause(const ProgramTimings& timings,
                                          std::chrono::milliseconds pause, bool answered)
{
    if (answered) {
        return std::chrono::milliseconds::zero();
    }
    if (pause == std::chrono::milliseconds::zero()) {
        return timings.poll_retry_first;
    }
    return std::min(pause * 2, timings.poll_retry_max);
}

void login_loop(Program& program)
{
    auto pause = std::chrono::milliseconds::zero();
    while (program.is_quitting == 0) {
        const int status = program.session->poll_login(program.login_uuid, program.login_cookies,
                                                       program.avatar_image);
        if (status == LOGIN_SCANNED) {
            program.log.line("connection", "the QR code is scanned");
            show_scanned(program);
        }
        if (status == LOGIN_CONFIRMED && program.session->complete_login()) {
            program.log.line("connection", "signed in");
            start_monitoring(program);
            program.login_finished = true;
            return;
        }
        // A refused ticket is not asked for again flat out: the service goes on confirming the
        // same code at every poll.
        bool answered = status != LOGIN_NO_CODE && status != LOGIN_CONFIRMED;
        if (status == LOGIN_EXPIRED) {
            program.log.line("connection", "the QR code expired: a fresh one");
            answered = show_fresh_qr_code(program);
        }
        pause = next_poll_pause(program.timings, pause, answered);
        if (pause != std::chrono::milliseconds::zero()) {
            program.clock.sleep_for(pause, program.stop);
        }
    }
    program.login_finished = true;
}

Text welcome_caption(const Text& nick_name)
{
    return gbk("亲爱的") + nick_name + gbk("，欢迎您使用微信收款监控系统");
}

void start_monitoring(Program& program)
{
    Text nick_name;
    program.session->init_session(nick_name);
    program.watch.signed_in();
    program.window->set_width(MONITORING_WIDTH);
    program.window->set_caption(welcome_caption(nick_name));
    if (program.start_monitor_thread) {
        program.start_monitor_thread();
    } else {
        start_monitor_thread(program);
    }
}

}  // namespace lanhe
