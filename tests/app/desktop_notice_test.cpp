// The desktop notification against a recording notification service on a bus of its own
// (dbus-run-session), and with no bus to take it.
#include "app/desktop_notice.h"

#include <QDBusMessage>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/file_text.h"
#include "support/process_group.h"
#include "support/qt_application.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

class DesktopNoticeTest : public ::testing::Test {
protected:
    DesktopNoticeTest() = default;
    ~DesktopNoticeTest() override {
        testing::end_process_group(pid_);
        QDBusConnection::disconnectFromBus(QStringLiteral("lanhe-notice-test"));
        fs::remove_all(folder_);
    }
    // Starts the recording service; `capabilities` its answer to GetCapabilities, none: it
    // does not know the call.
    void start_service(std::optional<std::string> capabilities = std::nullopt) {
        testing::qt_application();
        fs::create_directories(folder_);
        const std::string recorder = LANHE_BINARY_DIR "/tests/lanhe-notification-recorder";
        const std::string out = (folder_ / "notices").string();
        const std::string ready = (folder_ / "address").string();
        std::vector<std::string> arguments{"dbus-run-session", "--", recorder, out, ready};
        if (capabilities) arguments.push_back(*capabilities);
        pid_ = testing::spawn_process_group(arguments);
    }
    // The recorder's bus, once it is ready.
    QDBusConnection bus() {
        EXPECT_TRUE(test::wait_until([&] { return !read_file(folder_ / "address").empty(); }));
        const QString address = QString::fromStdString(read_file(folder_ / "address"));
        return QDBusConnection::connectToBus(address, QStringLiteral("lanhe-notice-test"));
    }

    fs::path folder_ = fs::temp_directory_path() / ("lanhe-notice-" + std::to_string(::getpid()));
    pid_t pid_ = -1;
};

TEST_F(DesktopNoticeTest, TheNotificationServiceGetsTheNoticeOnce) {
    start_service();
    ASSERT_GT(pid_, 0);
    const QDBusConnection connection = bus();
    ASSERT_TRUE(connection.isConnected());
    EXPECT_TRUE(notify_desktop(connection, SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT));
    EXPECT_EQ(read_file(folder_ / "notices"), "收款监控未登录|请扫描二维码登录微信\n");
}

// A click on the program's own notice asks for the window; a click on another program's does
// not.
TEST_F(DesktopNoticeTest, AClickOnTheNoticeAsksForTheWindow) {
    start_service();
    ASSERT_GT(pid_, 0);
    QDBusConnection connection = bus();
    ASSERT_TRUE(connection.isConnected());
    int clicks = 0;
    NoticeClicks watched(connection, [&clicks] { ++clicks; });
    uint id = 0;
    ASSERT_TRUE(notify_desktop(connection, SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT, &id));
    watched.watch(id);
    const auto click = [&connection](uint notice) {
        connection.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("Click"))
            << notice);
    };
    click(id + 1);
    click(id);
    EXPECT_TRUE(testing::process_events_until([&] { return clicks > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// A notice's text shows as it is: escaped for a service that takes markup, as it is for one that
// shows plain text; control characters taken out either way. The summary is never markup.
TEST_F(DesktopNoticeTest, TheTextShowsAsItIsWhetherTheServiceTakesMarkupOrNot) {
    const QString title = QStringLiteral("<b>收款</b>\x1b[2J");
    const QString text = QStringLiteral("<img src=/dev/zero> & <b>粗</b>\a");
    start_service("actions,body,body-markup");
    ASSERT_GT(pid_, 0);
    const QDBusConnection connection = bus();
    ASSERT_TRUE(notify_desktop(connection, title, text));
    EXPECT_EQ(read_file(folder_ / "notices"),
              "<b>收款</b>[2J|&lt;img src=/dev/zero&gt; &amp; &lt;b&gt;粗&lt;/b&gt;\n");
}

TEST_F(DesktopNoticeTest, AServiceWithoutMarkupGetsThePlainText) {
    start_service("body");
    ASSERT_GT(pid_, 0);
    const QDBusConnection connection = bus();
    ASSERT_TRUE(notify_desktop(connection, QStringLiteral("t"), QStringLiteral("<b>x</b> & y")));
    EXPECT_EQ(read_file(folder_ / "notices"), "t|<b>x</b> & y\n");
}

TEST(DesktopNotice, NoBusIsToldSoThatTheTrayShowsTheNotice) {
    testing::qt_application();
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/lanhe-bus"), QStringLiteral("lanhe-no-bus"));
    EXPECT_FALSE(notify_desktop(none, SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT));
    QDBusConnection::disconnectFromBus(QStringLiteral("lanhe-no-bus"));
}

}  // namespace
}  // namespace lanhe
