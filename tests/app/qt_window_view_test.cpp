#include "qt_window_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gbk_text.h"
#include "main_window.h"
#include "support/qt_application.h"
#include "tray.h"

namespace lanhe {
namespace {

using testing::process_events_until;
using testing::qt_application;

class QtWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.show();
        tray_.show();
    }

    // Runs `work` on a worker thread while the window thread handles events; true once done.
    bool on_worker(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        const bool finished = process_events_until([&] { return done.load(); });
        worker.join();
        return finished;
    }

    QApplication& application_ = qt_application();  // before any widget
    MainWindow window_;
    Tray tray_{window_, {}};
    QtWindowView view_{window_, tray_};
};

TEST_F(QtWindowViewTest, ChangesFromAWorkerArriveInOrder) {
    ASSERT_TRUE(on_worker([&] {
        view_.set_caption(gbk("请点击确认按钮"));
        view_.set_caption(gbk("亲爱的小明，欢迎您使用微信收款监控系统"));
        view_.set_label(gbk("今日汇总：2笔"));
        view_.set_width(730);
        for (int i = 1; i <= 3; ++i) {
            view_.append_row(
                {std::to_string(i), "1.00", "t", gbk("留言"), "k" + std::to_string(i)});
        }
    }));
    ASSERT_TRUE(process_events_until([&] { return window_.list().rowCount() == 3; }));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("亲爱的小明，欢迎您使用微信收款监控系统"));
    EXPECT_EQ(window_.label().text(), QStringLiteral("今日汇总：2笔"));
    EXPECT_EQ(window_.outer_size().width(), 730);
    EXPECT_EQ(window_.list().item(2, 0)->text(), "3");
    EXPECT_EQ(window_.list().item(2, 3)->text(), QStringLiteral("留言"));
}

TEST_F(QtWindowViewTest, CheckBoxIsReadAtTheMomentOfTheQuestion) {
    for (const bool ticked : {true, false, true}) {
        window_.voice_check_box().setChecked(ticked);
        bool answer = !ticked;
        ASSERT_TRUE(on_worker([&] { answer = view_.voice_reminder_ticked(); }));
        EXPECT_EQ(answer, ticked);
        EXPECT_EQ(view_.voice_reminder_ticked(), ticked);  // on the window thread: at once
    }
}

// The relaunch takes the icon away, then asks the event loop to end: the icon is gone by the
// time the window thread gets to what was asked after it.
TEST_F(QtWindowViewTest, TheTrayIconGoesBeforeWhatIsAskedAfterIt) {
    tray_.show();
    std::atomic<bool> shown_after{true};
    ASSERT_TRUE(on_worker([&] {
        view_.remove_tray_icon();
        QMetaObject::invokeMethod(
            &window_, [&] { shown_after = tray_.shown(); }, Qt::QueuedConnection);
    }));
    EXPECT_TRUE(process_events_until([&] { return !shown_after.load(); }));
    EXPECT_FALSE(tray_.shown());
}

TEST_F(QtWindowViewTest, CallsOnTheWindowThreadTakeEffectAtOnce) {
    view_.set_caption(gbk("已掉线！！！！！"));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("已掉线！！！！！"));
    view_.set_picture({});
    EXPECT_TRUE(window_.picture_box().pixmap().isNull());
}

}  // namespace
}  // namespace lanhe
