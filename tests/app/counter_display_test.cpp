// The counter display follows the main window's list and the watch status: three receipts,
// the status colour, a new business day, and type that grows with the window.
#include "counter_display.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "ledger/business_day.h"
#include "main_window.h"
#include "monitor/watch_status.h"
#include "support/fake_clock.h"
#include "support/qt_application.h"
#include "tray.h"

namespace lanhe {
namespace {

using testing::process_events_until;

class CounterDisplayTest : public ::testing::Test {
protected:
    // Wired before each test body, so the tests need only act on the window, tray and status and
    // read the outcome off the display.
    void SetUp() override { connect_counter_display(display, window, tray, status); }

    // Members are built in this order and destroyed in reverse: the QApplication has to exist
    // before any widget, and the window before the tray that is given it.
    QApplication& application = testing::qt_application();
    testing::FakeClock clock;
    FixedZone zone{std::chrono::hours(8)};
    WatchStatus status{clock, zone};
    MainWindow window;
    Tray tray{window, [] {}};
    CounterDisplay display;
};

TEST_F(CounterDisplayTest, TheMenuOpensItAndItFollowsEveryReceipt) {
    QAction* open = nullptr;
    const QList<QAction*> items = tray.menu().actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->text() == QStringLiteral("收银台显示")) {
            open = items[i];
            // Guards the index i + 1 used next. The settings entry must come directly after this
            // one in the menu.
            ASSERT_LT(i + 1, items.size());
            EXPECT_EQ(items[i + 1], &tray.settings_action());
        }
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_TRUE(display.isVisible());
    EXPECT_EQ(display.amount().text(), QStringLiteral("暂无收款"));

    // The totals run on from row to row: 12.50 + 0.01 = 12.51, and with 1,234.00 that makes
    // 1246.51. The amount is shown with its comma, the total without one.
    const struct {
        const char* amount;
        const char* time;
        const char* totals;
    } receipts[] = {
        {"12.50", "2026-12-21 09:00:01", "今日 1 笔，共计 ￥12.50"},
        {"0.01", "2026-12-21 09:05:00", "今日 2 笔，共计 ￥12.51"},
        {"1,234.00", "2026-12-21 10:30:59", "今日 3 笔，共计 ￥1246.51"},
    };
    int number = 0;
    for (const auto& r : receipts) {
        window.append_row({QString::number(++number), QString::fromUtf8(r.amount),
                           QString::fromUtf8(r.time), QStringLiteral("谢谢"), QStringLiteral("1")});
        EXPECT_EQ(display.amount().text(), QStringLiteral("￥") + QString::fromUtf8(r.amount));
        EXPECT_EQ(display.time().text(), QString::fromUtf8(r.time));
        EXPECT_EQ(display.totals().text(), QString::fromUtf8(r.totals));
    }
    EXPECT_EQ(display.count(), 3);
    // In fen: 1250 + 1 + 123400.
    EXPECT_EQ(display.fen(), 124651);

    window.clear_rows();  // a new business day
    EXPECT_EQ(display.count(), 0);
    EXPECT_EQ(display.totals().text(), QStringLiteral("今日 0 笔，共计 ￥0.00"));
    display.hide();
}

TEST_F(CounterDisplayTest, TheStatusColourFollowsTheWatch) {
    status.report(WatchState::watching);
    EXPECT_TRUE(display.watching());
    EXPECT_TRUE(display.status().text().startsWith(QStringLiteral("正在监控收款")));
    // Kept for comparison, so the test asks for a change of colour and not for a particular shade.
    const QColor green = display.status().palette().color(QPalette::Window);
    status.report(WatchState::session_lost);
    EXPECT_FALSE(display.watching());
    EXPECT_NE(display.status().palette().color(QPalette::Window), green);
}

TEST_F(CounterDisplayTest, TheAmountGrowsWithTheWindow) {
    // Gives the amount label a figure to measure in place of the text for no receipts.
    window.append_row({QStringLiteral("1"), QStringLiteral("88.00"), QStringLiteral("09:00"),
                       QString(), QString()});
    display.open();
    display.resize(400, 300);
    // A resize may take effect only once events are processed, so the font is read after the new
    // size has arrived.
    ASSERT_TRUE(process_events_until([&] { return display.size() == QSize(400, 300); }));
    const int small = display.amount().font().pixelSize();
    display.resize(780, 580);
    ASSERT_TRUE(process_events_until([&] { return display.size() == QSize(780, 580); }));
    // Both sides grow about 1.9 times (400 to 780, 300 to 580), and the type must grow by more
    // than half: from 40 pixels, say, to over 60.
    EXPECT_GT(display.amount().font().pixelSize(), small * 3 / 2);
    // Whole at any size: the amount never runs past the window's width.
    display.resize(300, 580);
    // Narrow and tall: a type size taken from the height alone could make the amount too wide
    // here.
    ASSERT_TRUE(process_events_until([&] { return display.size() == QSize(300, 580); }));
    EXPECT_LE(QFontMetrics(display.amount().font()).horizontalAdvance(display.amount().text()),
              display.width());
    display.hide();
}

// F11 or a double-click makes it fill the screen, and again (or Escape) brings it back.
TEST_F(CounterDisplayTest, ItFillsTheScreenAndComesBack) {
    display.open();
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the state can be checked straight away.
    QCoreApplication::sendEvent(&display, &f11);
    EXPECT_TRUE(display.isFullScreen());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&display, &escape);
    EXPECT_FALSE(display.isFullScreen());
    display.toggle_full_screen();
    EXPECT_TRUE(display.isFullScreen());
    display.toggle_full_screen();
    display.hide();
}

}  // namespace
}  // namespace lanhe
