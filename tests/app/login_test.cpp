/*
 * Drives the program's login from the QR code to the welcome against a sandbox service, with
 * `control()` playing the phone that scans and confirms. The service and the window change at
 * different moments, so after each step the test runs Qt's events until the effect shows in the
 * window. What was spoken and polled is then read from the service's log of requests, whose
 * sequence numbers give the order. The restart flag is tested without a login, by calling the
 * greeting step directly on settings files of different content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QImage>

#include "gbk_text.h"
#include "program/login_loop.h"
#include "sandbox_fixture.h"
#include "program/settings_file.h"
#include "program/start_up.h"
#include "window_created.h"

namespace lanhe {
namespace {

using testing::process_events_until;

class LoginTest : public testing::SandboxProgramTest {
protected:
    // Taken as an image because QImage compares by content, which lets a test see that the picture
    // has changed.
    QImage picture() const { return window_->picture_box().pixmap().toImage(); }
    QString caption() const { return window_->windowTitle(); }

    // Starts up as the program does and waits for the QR code in the picture box.
    void start_up() {
        window_->show();
        handle_created(*program_, *tray_);
        ASSERT_TRUE(process_events_until([&] { return !picture().isNull(); }));
    }
};

TEST_F(LoginTest, WholeLoginFromQrCodeToWelcome) {
    start_up();
    EXPECT_TRUE(tray_->shown());
    EXPECT_EQ(picture().size(), QSize(199, 199));  // the square code fitted into the box
    EXPECT_EQ(caption(), QStringLiteral("微信登陆"));
    // Kept to tell the avatar from the code once the scan has been noticed.
    const QImage qr_code = picture();

    ASSERT_TRUE(control().scan());
    ASSERT_TRUE(process_events_until(
        [&] { return caption() == QStringLiteral("请点击确认按钮") && picture() != qr_code; }));
    // An emptied box would also differ from the code, so the wait above does not prove that there
    // is a picture.
    EXPECT_FALSE(picture().isNull());

    ASSERT_TRUE(control().confirm("web", {}, "小明"));
    ASSERT_TRUE(process_events_until(
        [&] { return caption() == QStringLiteral("亲爱的小明，欢迎您使用微信收款监控系统"); }));
    ASSERT_TRUE(login_ends());
    EXPECT_EQ(window_->outer_size(), QSize(730, 258));
    EXPECT_EQ(monitor_threads_, 1);
    // Guards the indexing below; a JPEG starts with the bytes FF D8.
    ASSERT_GE(program_->avatar_image.size(), 3u);
    EXPECT_EQ(program_->avatar_image[0], 0xFF);  // the avatar was re-encoded as JPEG
    EXPECT_EQ(program_->avatar_image[1], 0xD8);
    EXPECT_EQ(phrase_requests("登陆成功").size(), 1u);

    // The greetings, in order, the greeting pause apart, before the first login poll.
    const auto welcome = phrase_requests("欢迎使用澜禾微信收款监控系统");
    const auto scan_prompt = phrase_requests("请扫描二维码登录微信");
    ASSERT_EQ(welcome.size(), 1u);
    ASSERT_EQ(scan_prompt.size(), 1u);
    // The order is checked by the service's sequence numbers: the welcome, then the prompt to
    // scan, and only then the first login poll.
    EXPECT_GT(scan_prompt[0].seq, welcome[0].seq);
    const auto pauses = clock_.pauses();
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.front(), GREETING_PAUSE);  // the program's first wait
    const auto polls = control().requests_to("/login");
    ASSERT_FALSE(polls.empty());
    EXPECT_GT(polls.front().seq, scan_prompt[0].seq);

    EXPECT_TRUE(announcement_requests("系统重启成功").empty());
    EXPECT_FALSE(std::filesystem::exists(settings_path()));  // nothing written on a normal start
    EXPECT_EQ(control().violation_count(), 0);
}

TEST_F(LoginTest, ExpiredCodeIsReplacedByAFreshOne) {
    start_up();
    const std::string first_uuid = control().latest_uuid();
    ASSERT_TRUE(control().scan());
    ASSERT_TRUE(
        process_events_until([&] { return caption() == QStringLiteral("请点击确认按钮"); }));
    const QImage avatar = picture();

    ASSERT_TRUE(control().expire_qr());
    // A new uuid alone is not enough, as the service knows it before the window has drawn the new
    // code; the picture and the caption must have followed too.
    ASSERT_TRUE(process_events_until([&] {
        return control().latest_uuid() != first_uuid && picture() != avatar &&
               caption() == QStringLiteral("微信登陆");
    }));
    EXPECT_EQ(picture().size(), QSize(199, 199));

    // The fresh code signs in.
    ASSERT_TRUE(control().confirm());
    ASSERT_TRUE(login_ends());
    EXPECT_EQ(monitor_threads_, 1);
    EXPECT_EQ(control().violation_count(), 0);
}

TEST_F(LoginTest, RestartFlagIsClearedAndAnnouncedOnlyWhenExactlyOne) {
    struct Case {
        const char* name;
        const char* file;  // null: no sz.ini
        bool announced;
        const char* file_after;
    };
    const std::string section = "[" + SETTINGS_SECTION + "]\r\n";
    const std::string key = RESTART_KEY + "=";
    // The flag is compared as text, so "01" does not count although its value is one. After an
    // announcement the value is emptied, but its section and key stay in the file.
    const Case cases[] = {
        {"flag 1", "1", true, ""},
        {"flag 01", "01", false, "01"},
        {"flag 1 with more", "11", false, "11"},
        {"no file", nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, which the case without a file depends on.
        std::filesystem::remove(settings_path());
        if (c.file != nullptr) {
            // Binary mode keeps the CRLF as written, and the temporary stream is closed at the end
            // of the statement, before the program reads the file.
            std::ofstream(settings_path(), std::ios::binary) << section << key << c.file << "\r\n";
        }
        // Without this the announcement of the first case would be counted again in the later
        // ones.
        ASSERT_TRUE(control().clear_log());
        greet_and_check_restart(*program_);
        EXPECT_EQ(announcement_requests("系统重启成功，请扫描登录微信").size(),
                  c.announced ? 1u : 0u)
            << c.name;
        if (c.file_after == nullptr) {
            // Looking for the flag must not create the file.
            EXPECT_FALSE(std::filesystem::exists(settings_path())) << c.name;
            continue;
        }
        std::ifstream in(settings_path(), std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(after, section + key + c.file_after + "\r\n") << c.name;
    }
}

}  // namespace
}  // namespace lanhe
