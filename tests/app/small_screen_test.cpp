// The window on the smallest screen the program is made for, 1024 x 768: the offscreen platform
// is given such a screen before the test program's application object is made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <memory>

#include "main_window.h"
#include "support/environment_setting.h"
#include "support/qt_application.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using testing::process_events_until;
using testing::qt_application;

class SmallScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        LANHE_SKIP_UNLESS_ALONE();
        if (QCoreApplication::instance() != nullptr)
            GTEST_SKIP() << "the platform's screen is set before the application exists";
        screen_file_ =
            fs::temp_directory_path() / ("lanhe-screen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(screen_file_)
            << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";
        const std::string platform = "offscreen:configfile=" + screen_file_.string();
        test::EnvironmentSetting setting("QT_QPA_PLATFORM", platform.c_str());
        qt_application();
        window_ = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window_.reset();
        if (!screen_file_.empty()) fs::remove(screen_file_);
    }

    // Shows the monitoring layout with every control it may show, the window first placed at
    // `where` (the login layout's place, or wherever the user dragged it).
    void show_monitoring_at(QPoint where) {
        window_->show();
        ASSERT_TRUE(process_events_until([&] { return window_->isVisible(); }));
        window_->move(where);
        ASSERT_TRUE(
            process_events_until([&] { return window_->frameGeometry().topLeft() == where; }));
        window_->show_ledger_summary(QStringLiteral("今日 3 笔，合计 37.50 元"));
        window_->show_ledger_warning(QStringLiteral("收款记录写入失败"));
        window_->set_outer_width(730);
        ASSERT_TRUE(process_events_until([&] { return window_->outer_size().width() == 730; }));
        QCoreApplication::processEvents();
    }

    void expect_every_control_in_sight() {
        const QRect area = window_->screen()->availableGeometry();
        EXPECT_EQ(area.size(), QSize(1024, 768));
        EXPECT_TRUE(area.contains(window_->frameGeometry())) << window_->frameGeometry().x();
        const QRect client = window_->rect();
        for (QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisibleTo(window_.get())) continue;
            EXPECT_TRUE(client.contains(control->geometry()))
                << control->objectName().toStdString();
        }
        // The list's last column, 对码, lies within the list without scrolling.
        const QTableWidget& list = window_->list();
        const QHeaderView& header = *list.horizontalHeader();
        const int last = list.columnCount() - 1;
        EXPECT_LE(header.sectionViewportPosition(last) + header.sectionSize(last),
                  list.viewport()->width());
    }

    fs::path screen_file_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(SmallScreenTest, TheWidenedWindowStaysInsideTheScreen) {
    const QPoint places[] = {
        {395, 255},  // where the login layout is centred
        {790, 0},    // dragged to the right edge
        {0, 700},    // dragged to the bottom
    };
    for (const auto& place : places) {
        window_ = std::make_unique<MainWindow>();
        show_monitoring_at(place);
        expect_every_control_in_sight();
    }
}

// A refusal in the login layout is shown whole: the status line wraps to as many lines as it
// needs, the picture box moves down under it and the window grows, all inside the screen.
TEST_F(SmallScreenTest, ARefusalIsShownWholeInTheLoginLayout) {
    window_->show();
    ASSERT_TRUE(process_events_until([&] { return window_->isVisible(); }));
    const QString refusal = QStringLiteral(
        "登录被拒绝：为了你的帐号安全，此微信号不能登录网页微信。你可以使用Windows微信或Mac微信在"
        "电脑端登录。　微信不允许这个帐号在网页上登录时，再扫码也会被拒绝：请换一个微信号登录来"
        "接收收款通知，或改用微信自己的电脑版客户端。也可扫描新的二维码再试一次。");
    window_->show_status(refusal);
    QCoreApplication::processEvents();
    const QLabel& status = window_->status_line();
    EXPECT_EQ(status.text(), refusal);  // nothing cut off
    EXPECT_GE(status.height(), status.heightForWidth(status.width()));
    EXPECT_GT(status.height(), 4 * MainWindow::STATUS_HEIGHT);
    EXPECT_GE(window_->picture_box().y(), status.geometry().bottom());
    EXPECT_EQ(window_->outer_size().width(), MainWindow::LOGIN_SIZE.width());
    EXPECT_GT(window_->outer_size().height(), MainWindow::LOGIN_SIZE.height());
    const QRect area = window_->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window_->frameGeometry()));
    EXPECT_TRUE(window_->rect().contains(window_->picture_box().geometry()));

    // The next state takes one line again, and the window its designed size.
    window_->show_status(QStringLiteral("请用手机微信扫描二维码登录"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->status_line().height(), MainWindow::STATUS_HEIGHT);
    EXPECT_EQ(window_->picture_box().y(), 17);
    EXPECT_EQ(window_->outer_size(), MainWindow::LOGIN_SIZE);
}

}  // namespace
}  // namespace lanhe
