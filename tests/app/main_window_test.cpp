/*
 * Drives a real MainWindow and reads back what its widgets hold: geometry, texts, flags, list
 * cells and pictures. The fixture gives each test a new window, not yet shown. Tests that depend
 * on layout, scrolling or minimising call show() first and then handle events until the expected
 * state appears, since Qt may finish such changes only in the event loop. The window has a narrow
 * sign-in layout and a wide monitoring layout, and set_outer_width() takes it from the first to
 * the second. Outer sizes include the window frame, while child geometries and Qt's own resize()
 * count the client area alone.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>

#include "support/qt_application.h"

namespace lanhe {
namespace {

using testing::process_events_until;
using testing::qt_application;

class MainWindowTest : public ::testing::Test {
protected:
    // The QApplication has to exist before the first widget is constructed, so this order must
    // stay.
    void SetUp() override {
        qt_application();
        window_ = std::make_unique<MainWindow>();
    }

    // A failed ASSERT_TRUE here returns from this helper only; the test that called it is marked
    // as failed but runs on.
    void show() {
        window_->show();
        ASSERT_TRUE(process_events_until([&] { return window_->isVisible(); }));
    }

    // Held by pointer because it can only be made once SetUp() has the application, and so that a
    // test can put a fresh window in its place.
    std::unique_ptr<MainWindow> window_;
};

// Encodes a plain red picture in memory. QImage leaves its pixels uninitialised, so fill() comes
// before saving. The buffer writes straight into `data`, which is declared first so that it
// outlives the buffer.
Bytes png_of_size(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

TEST_F(MainWindowTest, LoginLayoutIsCentredAtItsOuterSize) {
    show();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("微信登陆"));
    EXPECT_EQ(window_->outer_size(), QSize(234, 258));
    const QRect screen = window_->screen()->availableGeometry();
    // One pixel of tolerance, because QRect::center() works in whole pixels and rounds when a side
    // has an even length.
    EXPECT_LE(std::abs(window_->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window_->frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());  // not resizable
}

TEST_F(MainWindowTest, CaptionBarHasMinimizeAndCloseButNoMaximizeUntilSignedIn) {
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Window));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Qt::Tool consists of several bits, the Qt::Window bit among them. testFlag() wants all of
    // them set, so an ordinary window does not match.
    EXPECT_FALSE(flags.testFlag(Qt::Tool));  // its own taskbar button
    const QIcon icon = window_->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // A bitmap icon is never enlarged by QIcon, which would return a smaller pixmap instead.
    // Getting the full 128 by 128 therefore shows that an image of at least that size is there.
    EXPECT_EQ(icon.pixmap(128, 128).size(), QSize(128, 128));
    window_->set_outer_width(MainWindow::MONITORING_WIDTH);  // the monitoring layout resizes
    EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(MainWindowTest, ControlsCarryTheirDesignNamesPlacesAndTexts) {
    struct Control {
        const char* name;
        QRect geometry;
    };
    // Positions are relative to the client area. The picture box ends at 6 + 218 = 224, inside the
    // 234 pixels of the sign-in layout; the other controls start at 248 or further right, so they
    // exist from the beginning but lie outside until the window is widened.
    const Control controls[] = {
        {"图片框1", QRect(6, 17, 218, 199)}, {"标签1", QRect(251, 18, 343, 21)},
        {"选择框1", QRect(605, 22, 96, 16)}, {"超级列表框1", QRect(248, 49, 454, 127)},
        {"标签2", QRect(248, 180, 370, 16)}, {"按钮1", QRect(622, 178, 80, 20)},
    };
    for (const Control& control : controls) {
        const QString name = QString::fromUtf8(control.name);
        auto* widget = window_->findChild<QWidget*>(name);
        // Stops the test before the null pointer would be used in the lines below.
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->accessibleName(), name) << control.name;
        EXPECT_EQ(widget->geometry(), control.geometry) << control.name;
    }
    // Looked up as a plain QObject, since only its existence matters here and it need not be a
    // widget.
    EXPECT_NE(window_->findChild<QObject*>(QStringLiteral("媒体播放1")), nullptr);
    EXPECT_TRUE(window_->picture_box().pixmap().isNull());
    EXPECT_EQ(window_->label().text(), QStringLiteral("暂无收款信息"));
    EXPECT_EQ(window_->voice_check_box().text(), QStringLiteral("收款语音提醒"));
    EXPECT_TRUE(window_->voice_check_box().isChecked());
}

TEST_F(MainWindowTest, ListHasFiveColumnsInReportStyle) {
    struct Column {
        const char* title;
        int width;
        Qt::Alignment alignment;
    };
    // The widths add up to 40 + 80 + 150 + 100 + 80 = 450, just under the list's 454 pixels.
    const Column columns[] = {
        {"编号", 40, Qt::AlignLeft | Qt::AlignVCenter},
        {"金额", 80, Qt::AlignCenter},
        {"时间", 150, Qt::AlignCenter},
        {"留言", 100, Qt::AlignCenter},
        {"对码", 80, Qt::AlignCenter},
    };
    QTableWidget& list = window_->list();
    // Fatal on purpose: the loop below indexes five columns and reads their headers.
    ASSERT_EQ(list.columnCount(), 5);
    EXPECT_EQ(list.rowCount(), 0);
    for (int i = 0; i < 5; ++i) {
        const QTableWidgetItem* header = list.horizontalHeaderItem(i);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), QString::fromUtf8(columns[i].title));
        EXPECT_EQ(list.columnWidth(i), columns[i].width) << i;
        EXPECT_EQ(Qt::Alignment(header->textAlignment()), columns[i].alignment) << i;
    }
    // isHidden() is asked rather than isVisible(): the window is not shown in this test, so no
    // child would count as visible, whether or not it was hidden explicitly.
    EXPECT_FALSE(list.horizontalHeader()->isHidden());
    EXPECT_TRUE(list.verticalHeader()->isHidden());
    EXPECT_TRUE(list.showGrid());
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(MainWindowTest, RowsAreAppendedWithTheColumnAlignments) {
    show();
    // Thirty rows cannot fit into a list 127 pixels high, so the last one comes into view only if
    // the list scrolls.
    for (int i = 1; i <= 30; ++i) {
        window_->append_row(
            {QString::number(i), "0.01", "2018年3月24日9时5分", "谢谢", "1521853500"});
    }
    QTableWidget& list = window_->list();
    ASSERT_EQ(list.rowCount(), 30);
    EXPECT_EQ(list.item(29, 0)->text(), "30");
    EXPECT_EQ(list.item(29, 3)->text(), QStringLiteral("谢谢"));
    EXPECT_EQ(Qt::Alignment(list.item(0, 0)->textAlignment()), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(Qt::Alignment(list.item(0, 4)->textAlignment()), Qt::AlignCenter);
    // The newest row has been scrolled into view.
    const auto last_row_seen = [&] {
        // Both rectangles are in viewport coordinates. The lower left corner is enough: a row
        // still below the visible part, or cut off at its bottom edge, has that corner outside.
        const QRect last = list.visualItemRect(list.item(29, 0));
        return list.viewport()->rect().contains(last.bottomLeft());
    };
    EXPECT_TRUE(process_events_until(last_row_seen));
}

TEST_F(MainWindowTest, PicturesAreFittedKeepingTheirProportions) {
    struct Case {
        QSize source;
        QSize shown;
    };
    // The box is 218 by 199 and the tighter side decides the scale. 436x100 is bound by width: 100
    // * 218 / 436 = 50. 50x100 is bound by height: 50 * 199 / 100 = 99.5, cut to 99. 21x20 gives
    // 21 * 199 / 20 = 208.95, cut to 208. Fractions are dropped, not rounded, and small pictures
    // are enlarged.
    const Case cases[] = {
        {{430, 430}, {199, 199}},
        {{436, 100}, {218, 50}},
        {{50, 100}, {99, 199}},
        {{21, 20}, {208, 199}},
    };
    for (const Case& c : cases) {
        window_->show_picture(png_of_size(c.source.width(), c.source.height()));
        EXPECT_EQ(window_->picture_box().pixmap().size(), c.shown) << c.source.width();
    }
    window_->show_picture({});
    EXPECT_TRUE(window_->picture_box().pixmap().isNull());
    // A valid picture goes in first, so that the null pixmap afterwards proves the undecodable
    // bytes cleared it and did not merely leave an empty box empty.
    window_->show_picture(png_of_size(10, 10));
    window_->show_picture(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_TRUE(window_->picture_box().pixmap().isNull());
}

TEST_F(MainWindowTest, WideningUncoversTheMonitoringLayout) {
    show();
    window_->set_outer_width(730);
    ASSERT_TRUE(process_events_until([&] { return window_->outer_size().width() == 730; }));
    EXPECT_EQ(window_->outer_size(), QSize(730, 258));
    // rect() starts at the window's own origin, the same coordinates its direct children's
    // geometry uses, so the two can be compared.
    const QRect client = window_->rect();
    EXPECT_TRUE(client.contains(window_->list().geometry()));
    EXPECT_TRUE(client.contains(window_->voice_check_box().geometry()));
}

// Signed in, the window resizes from its design size up: the list takes what it gains, what
// lies right of it and under it moves along, the picture box keeps its size. The size the shop
// gives it is told, and taken again at the next sign-in when it fits the screen.
TEST_F(MainWindowTest, TheMonitoringLayoutResizesAndItsSizeIsTakenAgain) {
    show();
    std::vector<QSize> told;
    QObject::connect(window_.get(), &MainWindow::resized,
                     [&told](QSize outer) { told.push_back(outer); });
    window_->set_outer_width(MainWindow::MONITORING_WIDTH);
    ASSERT_TRUE(process_events_until([&] { return window_->outer_size().width() == 730; }));
    EXPECT_NE(window_->minimumSize(), window_->maximumSize());
    // minimumSize() covers the client area only; the difference between frameGeometry() and size()
    // adds the frame back to get the outer size.
    EXPECT_EQ(window_->minimumSize() + (window_->frameGeometry().size() - window_->size()),
              QSize(730, 258));
    EXPECT_TRUE(told.empty());  // the design's size is no choice of the shop's

    // Taken after the widening and without the frame, as resize() takes its size, so that `gained`
    // is exactly what the client area grew by.
    const QSize design = window_->size();
    window_->resize(1000, 600);
    ASSERT_TRUE(process_events_until([&] { return window_->size() == QSize(1000, 600); }));
    const QSize gained = QSize(1000, 600) - design;
    EXPECT_EQ(window_->list().geometry(),
              QRect(248, 49, 454 + gained.width(), 127 + gained.height()));
    EXPECT_EQ(window_->picture_box().size(), QSize(218, 199));
    EXPECT_EQ(window_->voice_check_box().x(), 605 + gained.width());
    // QRect's bottom right corner is inclusive: a button of 80 by 20 at (622, 178) ends at (701,
    // 197), hence 79 and 19.
    EXPECT_EQ(window_->history_button().geometry().bottomRight(),
              QPoint(622 + 79, 178 + 19) + QPoint(gained.width(), gained.height()));
    ASSERT_FALSE(told.empty());
    // Only the last report is compared, as one resize may be told in several steps.
    EXPECT_EQ(told.back(), window_->outer_size());

    for (const auto& [remembered, expected] :
         {std::pair{QSize(780, 500), QSize(780, 500)},
          std::pair{QSize(5000, 4000), QSize(730, 258)},   // larger than the screen
          std::pair{QSize(500, 200), QSize(730, 258)}}) {  // smaller than the design
        // Each case needs a window that has not yet been widened, because the remembered size is
        // applied when set_outer_width() brings in the monitoring layout. These windows have no
        // connection to `told`.
        window_ = std::make_unique<MainWindow>();
        window_->remember_size(remembered);
        show();
        window_->set_outer_width(MainWindow::MONITORING_WIDTH);
        EXPECT_TRUE(process_events_until([&] { return window_->outer_size() == expected; }))
            << remembered.width() << ": " << window_->outer_size().width();
    }
}

TEST_F(MainWindowTest, CloseButtonOnlyHidesWhereThereIsATray) {
    // Stands in for the desktop's answer, so the test does not depend on the platform having a
    // tray.
    window_->set_tray_check([] { return true; });
    show();
    // QWidget::close() returns false when the close event is ignored, so the window was hidden
    // without being closed and can be shown again.
    EXPECT_FALSE(window_->close());
    EXPECT_FALSE(window_->isVisible());
    window_->show();
    EXPECT_TRUE(window_->isVisible());
}

// The offscreen platform, like GNOME's default session, has no system tray.
TEST_F(MainWindowTest, WithoutATrayCloseMinimisesAndSaysWhyOnce) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    show();
    EXPECT_FALSE(window_->close());
    ASSERT_TRUE(process_events_until([&] { return window_->isMinimized(); }));
    // Qt still counts a minimised window as visible, which sets this case apart from the hiding
    // done where there is a tray.
    EXPECT_TRUE(window_->isVisible());
    QMessageBox* notice = window_->no_tray_notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("没有系统托盘")));
    EXPECT_TRUE(
        notice->text().contains(QStringLiteral("双击任务栏上它的按钮，或者再启动一次本程序")));
    notice->accept();

    // Restored first, or the wait for isMinimized() below would be met by the earlier close.
    window_->showNormal();
    EXPECT_FALSE(window_->close());
    ASSERT_TRUE(process_events_until([&] { return window_->isMinimized(); }));
    EXPECT_EQ(window_->no_tray_notice(), notice);
    EXPECT_FALSE(notice->isVisible());  // said once
}

TEST_F(MainWindowTest, ColumnsWidenAndLongTextsShowWholeAsTips) {
    show();
    window_->set_outer_width(730);
    const QString key = QStringLiteral("4200001234202612210123456789");
    window_->append_row(
        {"1", "12.50", "2026-12-21 09:30:00", QStringLiteral("张三的留言很长很长"), key});
    QTableWidget& list = window_->list();
    QHeaderView& header = *list.horizontalHeader();
    for (int column = 0; column < list.columnCount(); ++column)
        EXPECT_EQ(header.sectionResizeMode(column), QHeaderView::Interactive) << column;
    EXPECT_EQ(list.item(0, 4)->toolTip(), key);
    EXPECT_EQ(list.item(0, 3)->toolTip(), QStringLiteral("张三的留言很长很长"));

    // With this column at 300 the sections need 40 + 80 + 150 + 100 + 300 = 670 pixels, more than
    // the list has, so a horizontal scroll range must appear.
    header.resizeSection(4, 300);
    EXPECT_EQ(header.sectionSize(4), 300);
    ASSERT_TRUE(process_events_until([&] { return list.horizontalScrollBar()->maximum() > 0; }));
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    // The viewport position already has the scroll offset taken off. Scrolled fully to the right,
    // the widened column must end inside the viewport, or its end could never be read.
    EXPECT_LE(header.sectionViewportPosition(4) + header.sectionSize(4), list.viewport()->width());
}

TEST_F(MainWindowTest, CreatedOnceWhenFirstShown) {
    int created = 0;
    QObject::connect(window_.get(), &MainWindow::created, [&] { ++created; });
    show();
    ASSERT_TRUE(process_events_until([&] { return created == 1; }));
    window_->hide();
    window_->show();
    // Gives a wrongly repeated, queued signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(created, 1);
}

// The red ledger warning names a file: however long its path, it wraps and is shown whole,
// the list giving up rows for it, every control still inside the window.
TEST_F(MainWindowTest, TheLedgerWarningWrapsAndShowsALongPathWhole) {
    show();
    window_->set_outer_width(730);
    ASSERT_TRUE(process_events_until([&] { return window_->outer_size().width() == 730; }));
    QString path = QStringLiteral("/home/shop");
    for (int i = 0; i < 8; ++i) path += QStringLiteral("/一个很长的文件夹名字-%1").arg(i);
    const QString warning =
        QStringLiteral("收款记录写入失败：") + path + QStringLiteral("/receipts.sqlite3");
    window_->show_ledger_warning(warning);
    QCoreApplication::processEvents();

    QLabel& label = *window_->findChild<QLabel*>(QStringLiteral("标签3"));
    EXPECT_TRUE(label.wordWrap());
    EXPECT_EQ(label.accessibleDescription(), warning);
    // The shown text may hold zero width spaces as places to break the path. Without them it must
    // equal the warning, while the accessible description above has to match with none at all.
    EXPECT_EQ(label.text().remove(QChar(0x200B)), warning);
    EXPECT_GT(label.height(), 16);
    // Being taller than one line is not enough: the label must reach the height its wrapped text
    // needs at the present width, or the last lines would be cut off.
    EXPECT_GE(label.height(), label.heightForWidth(label.width()));
    EXPECT_LE(window_->list().geometry().bottom(), label.geometry().top());
    const QRect client = window_->rect();
    // Direct children only, since the geometry of deeper widgets is relative to their own parents
    // and could not be compared with the client area.
    for (QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisibleTo(window_.get())) continue;
        EXPECT_TRUE(client.contains(control->geometry())) << control->objectName().toStdString();
    }

    // Gone again, the list has its rows back.
    window_->show_ledger_warning({});
    // Read without handling events in between, so clearing the warning has to restore the design
    // height before the call returns.
    EXPECT_EQ(window_->list().height(), 127);
}

}  // namespace
}  // namespace lanhe
