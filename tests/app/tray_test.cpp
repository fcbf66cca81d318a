/*
 * Drives the tray icon's object directly, calling its activation handler and triggering its
 * actions, and checks what happens to the window, the menu and the quit callback. The fixture
 * shows a real main window on which each test acts, usually closing it first so that a return to
 * sight can be seen. The last test needs no window: it runs the event loop twice to check how
 * quitting ends it.
 */
#include "tray.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QTimer>

#include "main_window.h"
#include "offline_program.h"
#include "program/program.h"
#include "quit_program.h"
#include "support/qt_application.h"

namespace lanhe {
namespace {

using testing::process_events_until;
using testing::qt_application;

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        window_ = std::make_unique<MainWindow>();
        window_->set_tray_check([] { return true; });  // the offscreen platform has none
        tray_ = std::make_unique<Tray>(*window_, [this] { ++quits_; });
        window_->show();
        ASSERT_TRUE(process_events_until([&] { return window_->isVisible(); }));
    }

    // Declared before the tray, which is built on *window_, so that the tray is destroyed first.
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    int quits_ = 0;
};

TEST_F(TrayTest, IconTipAndMenu) {
    EXPECT_EQ(tray_->icon().toolTip(), QStringLiteral("澜禾微信收款监控"));
    // QIcon may hand back a smaller pixmap than asked for when it holds no image that large, so
    // equal sizes show the icon fills 128 x 128.
    EXPECT_EQ(tray_->icon().icon().pixmap(128, 128).size(), QSize(128, 128));
    EXPECT_EQ(tray_->menu().objectName(), QStringLiteral("菜单"));
    const QList<QAction*> items = tray_->menu().actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0]->text(), QStringLiteral("显示"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("收款记录"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("重播上一笔"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("设置"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("开机自动启动"));
    EXPECT_TRUE(items[4]->isCheckable());
    EXPECT_EQ(items[5]->text(), QStringLiteral("忘记此账号"));
    EXPECT_EQ(items[6]->text(), QStringLiteral("关闭"));
    tray_->show();
    EXPECT_TRUE(tray_->shown());
    tray_->remove();
    EXPECT_FALSE(tray_->shown());
}

TEST_F(TrayTest, DoubleClickAndShowBringTheHiddenWindowBack) {
    const QSystemTrayIcon::ActivationReason ways_back[] = {QSystemTrayIcon::DoubleClick};
    for (const auto reason : ways_back) {
        window_->close();
        ASSERT_FALSE(window_->isVisible());
        tray_->handle_tray(reason);
        EXPECT_TRUE(window_->isVisible());
    }
    window_->close();
    tray_->show_action().trigger();
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(TrayTest, SingleAndMiddleClicksDoNothing) {
    window_->close();
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick}) {
        tray_->handle_tray(reason);
        // Lets a menu or window whose showing was only queued appear before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(window_->isVisible());
        EXPECT_FALSE(tray_->menu().isVisible());
    }
    EXPECT_EQ(quits_, 0);
}

TEST_F(TrayTest, RightClickPopsTheMenuUpLeftOfAndAboveTheCursor) {
    QCursor::setPos(400, 300);
    tray_->handle_tray(QSystemTrayIcon::Context);
    ASSERT_TRUE(process_events_until([&] { return tray_->menu().isVisible(); }));
    const QRect menu = tray_->menu().geometry();
    // QRect::right() is left + width - 1, hence the + 1: with the cursor at (400, 300) the menu's
    // right edge is at 395 and its top at 295.
    EXPECT_EQ(menu.right() + 1, 400 - 5);
    EXPECT_EQ(menu.top(), 300 - 5);
    tray_->menu().hide();
}

TEST_F(TrayTest, QuitTakesTheIconAwayBeforeTheRestOfTheSequence) {
    // The callback is made before the tray it asks about, so it reads this pointer when it runs.
    // shown_at_quit starts as true, so a callback that never ran fails the test too.
    Tray* tray = nullptr;
    bool shown_at_quit = true;
    Tray quitting(*window_, [&] { shown_at_quit = tray->shown(); });
    tray = &quitting;
    quitting.show();
    ASSERT_TRUE(quitting.shown());
    quitting.quit_action().trigger();
    EXPECT_FALSE(shown_at_quit);
    EXPECT_FALSE(quitting.shown());
}

TEST(QuitProgram, MarksQuittingAndEndsTheEventLoopWithZero) {
    qt_application();
    SystemClock clock;
    const auto program = testing::offline_program("/nonexistent", clock);
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });  // a stale exit code
    QCoreApplication::exec();
    // Queued rather than called here, because QCoreApplication::exit() does nothing while no event
    // loop is running.
    QTimer::singleShot(0, [&] { quit_program(*program); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(program->is_quitting, 1);
    EXPECT_TRUE(program->stop().stop_requested());  // the workers' waits end at once
}

}  // namespace
}  // namespace lanhe
