#include "qt_window_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace lanhe {
namespace {

// How often a wait on the window thread looks whether it is over.
constexpr std::chrono::milliseconds WAIT_TICK{10};

}  // namespace

bool QtWindowLoop::on_window_thread() const {
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void QtWindowLoop::run_until(const std::function<bool()>& done) {
    QEventLoop loop;
    const auto look = [&] {
        if (done()) loop.quit();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, look);
    tick.start(WAIT_TICK);
    QTimer::singleShot(0, &loop, look);
    loop.exec();
}

// Queued behind what the workers asked of the window before, the tray icon's removal among
// them.
void QtWindowLoop::end(int exit_code) {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application, [exit_code] { QCoreApplication::exit(exit_code); }, Qt::QueuedConnection);
}

}  // namespace lanhe
