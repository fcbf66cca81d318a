// A minimised main window comes back by every way the shop asks for it: the tray icon's
// double-click, "显示", a second start, and a click on a notification (the desktop's or the
// tray's own). The window manager's word is what counts: WM_STATE, as xprop reads it.
#include "window_front.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

#include "desktop_notice.h"
#include "main_window.h"
#include "single_instance.h"
#include "support/qt_application.h"
#include "tray.h"

namespace lanhe {
namespace {

using testing::process_events_until;

// "Iconic" or "Normal", from the window manager's WM_STATE on the window.
std::string window_state(const QWidget& window) {
    const std::string ask = "xprop -id " + std::to_string(window.winId()) + " WM_STATE 2>/dev/null";
    std::string answer;
    if (FILE* pipe = popen(ask.c_str(), "r")) {
        std::array<char, 256> chunk{};
        while (fgets(chunk.data(), chunk.size(), pipe)) answer += chunk.data();
        pclose(pipe);
    }
    for (const char* state : {"Iconic", "Normal", "Withdrawn"})
        if (answer.find(state) != std::string::npos) return state;
    return "none";
}

class WindowFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.set_tray_check([] { return false; });  // the close button minimises
        window_.show();
        // Managed: mapped, framed by the window manager and placed where the window wants to be
        // (it moves itself once the frame is known).
        ASSERT_TRUE(process_events_until([&] {
            return window_state(window_) == "Normal" &&
                   window_.frameGeometry().size() != window_.geometry().size() &&
                   window_.outer_size() == MainWindow::LOGIN_SIZE;
        }));
    }

    // Minimised by the window manager, as by the title bar's button. A window manager still
    // busy with the window (a loaded machine) may miss the request: it is made again then.
    void minimise() {
        bool iconic = false;
        for (int attempt = 0; attempt < 5 && !iconic; ++attempt) {
            window_.showMinimized();
            iconic = process_events_until([&] { return window_state(window_) == "Iconic"; },
                                          std::chrono::seconds(2));
        }
        ASSERT_TRUE(iconic) << window_state(window_);
    }

    void expect_restored(const char* way) {
        EXPECT_TRUE(process_events_until([&] {
            return window_state(window_) == "Normal" && !window_.isMinimized();
        })) << way
            << ": " << window_state(window_);
    }

    QApplication& application_ = testing::qt_application();  // before the window
    MainWindow window_;
    Tray tray_{window_, [] {}};
};

TEST_F(WindowFrontTest, TheTrayIconsDoubleClickAndShowRestoreIt) {
    minimise();
    tray_.handle_tray(QSystemTrayIcon::DoubleClick);
    expect_restored("double-click");
    minimise();
    tray_.show_action().trigger();
    expect_restored("显示");
}

TEST_F(WindowFrontTest, TheCloseButtonWithoutATrayMinimisesAndTheTrayMessageRestores) {
    window_.close();
    ASSERT_TRUE(process_events_until([&] { return window_state(window_) == "Iconic"; }));
    emit tray_.icon().messageClicked();
    expect_restored("the tray's message");
    if (window_.no_tray_notice()) window_.no_tray_notice()->close();
}

TEST_F(WindowFrontTest, ASecondStartRestoresIt) {
    QTemporaryDir folder;
    SingleInstance running(folder.path());
    ASSERT_EQ(running.acquire(std::chrono::milliseconds::zero()), LockOutcome::taken);
    ASSERT_TRUE(running.listen([this] { tray_.handle_menu_show(); }));
    minimise();
    std::atomic<bool> answered = false;
    std::atomic<bool> done = false;
    std::thread second([&] {
        SingleInstance later(folder.path());
        answered = later.ask_running_copy(std::chrono::seconds(5));
        done = true;
    });
    expect_restored("a second start");
    process_events_until([&] { return done.load(); });  // the running copy's answer goes out
    second.join();
    EXPECT_TRUE(answered);
}

TEST_F(WindowFrontTest, ANotificationsClickRestoresIt) {
    NoticeClicks clicks(QDBusConnection::sessionBus(), [this] { tray_.handle_menu_show(); });
    clicks.watch(7);
    minimise();
    clicks.action_invoked(8, QStringLiteral("default"));  // another program's notice
    QCoreApplication::processEvents();
    EXPECT_EQ(window_state(window_), "Iconic");
    clicks.action_invoked(7, QStringLiteral("default"));
    expect_restored("the notification");
}

}  // namespace
}  // namespace lanhe
