#include "quit_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

#include "program/program.h"
#include "program/resume_session.h"

namespace lanhe {
namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
}

}  // namespace

void quit_program(Program& program) {
    program.watch().program_ending();
    program.is_quitting = 1;
    program.stop().request_stop();
    program.log().line("connection", "signing out");
    // The tickets go with the logout; what asks the phone to confirm the next login stays.
    keep_push_part(program);
    program.session().logout();
    // The logout has ended the sync request under way: a reply the monitor has in hand is
    // kept before the process ends.
    program.reply_in_hand().wait_kept();
    QCoreApplication::exit(0);
}

void quit_on_termination_signals(std::function<void()> quit) {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, quit = std::move(quit)] {
                         char bytes[16];
                         while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {}
                         notifier->setEnabled(false);  // one quit sequence is enough
                         quit();
                     });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace lanhe
