// The status line, the picture box and the tray icon through the states of a login against
// the sandbox: a network that is down at start and comes back, a TLS failure, waiting, scanned,
// signed in, a refused login, a ticket reply that is no XML, a refused speech key, sync checks
// that go unanswered and a lost session.
#include <gtest/gtest.h>

#include <QTextDocument>
#include <map>
#include <memory>
#include <thread>

#include "monitor/monitor_loop.h"
#include "monitor/web_receipt_source.h"
#include "sandbox_fixture.h"
#include "window_created.h"
#include "status_display.h"
#include "support/delay_proxy.h"
#include "support/qt_application.h"
#include "support/test_ca.h"
#include "voice/announce.h"

namespace lanhe {
namespace {

using testing::process_events_until;

class StatusLineTest : public testing::SandboxProgramTest {
protected:
    // The program made anew with `config` (the fixture's, changed by the test).
    void remake_program(const Config& config) {
        ProgramTimings timings;
        timings.greeting_pause = GREETING_PAUSE;
        timings.poll_retry_first = std::chrono::milliseconds(50);
        timings.poll_retry_max = std::chrono::milliseconds(200);
        program_.reset();
        program_ = make_program(config, timings);
    }

    void start_up() {
        show_status_changes(program_->status(), *view_);
        window_->show();
        handle_created(*program_, *tray_);
        started_ = true;
    }

    QString status_line() const { return window_->status_line().accessibleDescription(); }
    bool status_shows(const QString& part) {
        return process_events_until([&] { return status_line().contains(part); });
    }
    bool has_picture() const { return !window_->picture_box().pixmap().isNull(); }
    // The status, as the screen reader and the tray icon have it.
    void expect_everywhere(const QString& part, bool watching) {
        EXPECT_TRUE(window_->status_line().accessibleDescription().contains(part))
            << part.toStdString();
        const QString tip = tray_->icon().toolTip();
        QTextDocument shown;  // a tip that looks like markup is shown as markup
        shown.setHtml(tip);
        EXPECT_TRUE((Qt::mightBeRichText(tip) ? shown.toPlainText() : tip).contains(part))
            << tip.toStdString();
        EXPECT_EQ(tray_->watching(), watching);
    }

    // A login still under way is ended as the quit sequence ends it, before the program goes.
    void TearDown() override {
        if (started_) {
            program_->is_quitting = 1;
            program_->stop().request_stop();
            program_->session().logout();
            EXPECT_TRUE(login_ends());
        }
        SandboxProgramTest::TearDown();
    }

    bool started_ = false;
};

// Down at start: within 2 s the picture box and the status line say why and that the program
// retries; once the network is back, a QR code is fetched at once and no poll goes out without
// one. Then waiting, scanned and signed in.
TEST_F(StatusLineTest, NetworkDownAtStartAndBackThenEveryStateOfTheLogin) {
    // The web, login and QR hosts through proxies that are taken away: nothing listens there.
    std::map<std::string, int> ports;
    nlohmann::json addresses;
    for (const char* name : {"web", "login", "qr"}) {
        const std::string target = sandbox_->host(name);
        const int target_port = std::stoi(target.substr(target.find(':') + 1));
        testing::DelayProxy proxy("127.0.0.1", target_port, std::chrono::milliseconds(0));
        ASSERT_TRUE(proxy.ready());
        ports[name] = proxy.port();
        addresses[name] = proxy.address();
    }
    ASSERT_FALSE(control().call("POST", "/hosts", {{"hosts", addresses}}).is_null());
    Config config = config_;
    config.hosts.web = gbk(addresses["web"].get<std::string>());
    config.hosts.login = gbk(addresses["login"].get<std::string>());
    config.hosts.qr = gbk(addresses["qr"].get<std::string>());
    remake_program(config);

    const auto started = std::chrono::steady_clock::now();
    start_up();
    ASSERT_TRUE(status_shows(QStringLiteral("网络不通（无法连接）")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(status_line().contains(QStringLiteral("秒后重试")));
    EXPECT_TRUE(window_->picture_box().text().contains(QStringLiteral("网络不通（无法连接）")));
    EXPECT_TRUE(
        window_->picture_box().accessibleDescription().contains(QStringLiteral("秒后重试")));
    expect_everywhere(QStringLiteral("网络不通"), false);

    std::vector<std::unique_ptr<testing::DelayProxy>> back;
    for (const char* name : {"web", "login", "qr"}) {
        const std::string target = sandbox_->host(name);
        back.push_back(std::make_unique<testing::DelayProxy>(
            "127.0.0.1", std::stoi(target.substr(target.find(':') + 1)),
            std::chrono::milliseconds(0), ports[name]));
        ASSERT_TRUE(back.back()->ready()) << name;
    }
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    ASSERT_TRUE(status_shows(QStringLiteral("请用手机微信扫描二维码登录")));
    expect_everywhere(QStringLiteral("请用手机微信扫描二维码登录"), false);

    ASSERT_TRUE(control().scan());
    ASSERT_TRUE(status_shows(QStringLiteral("已扫描，请在手机上确认登录")));
    expect_everywhere(QStringLiteral("已扫描"), false);

    ASSERT_TRUE(control().confirm());
    ASSERT_TRUE(status_shows(QStringLiteral("正在监控收款（自 ")));
    expect_everywhere(QStringLiteral("正在监控收款"), true);
    ASSERT_TRUE(login_ends());
    EXPECT_EQ(control().violation_count(), 0);
}

TEST_F(StatusLineTest, AServerThatIsNotTrustedIsATlsFailure) {
    Config config = config_;
    config.network.ca_file = test::TestCa::instance().ca_file();  // another CA
    remake_program(config);
    start_up();
    ASSERT_TRUE(status_shows(QStringLiteral("网络不通（安全连接（TLS）失败）")));
    expect_everywhere(QStringLiteral("TLS"), false);
    EXPECT_FALSE(has_picture());
}

// The service's own message is shown over a fresh QR code; the refused code is not exchanged
// again.
TEST_F(StatusLineTest, ARefusedLoginShowsTheServiceMessageAndAFreshCode) {
    const std::string message = "为了你的帐号安全，此微信号不能登录网页微信。";
    ASSERT_FALSE(
        control().call("POST", "/refuse_login", {{"ret", 1203}, {"message", message}}).is_null());
    start_up();
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    const std::string refused_uuid = control().latest_uuid();
    ASSERT_TRUE(control().confirm());
    ASSERT_TRUE(status_shows(QStringLiteral("登录被拒绝：") + QString::fromStdString(message)));
    expect_everywhere(QString::fromStdString(message), false);
    ASSERT_TRUE(process_events_until([&] { return control().latest_uuid() != refused_uuid; }));
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    EXPECT_EQ(control().requests_to("/webwxnewloginpage").size(), 1u);
    EXPECT_EQ(monitor_threads_, 0);
    EXPECT_EQ(control().violation_count(), 0);
}

// A refusal whose message is markup: the status line and the tray's tip show it as text, so
// no picture is read and the advice after it stays in sight.
TEST_F(StatusLineTest, ARefusalMessageOfMarkupIsShownAsText) {
    const std::string message = "<img src=/dev/zero><b><font size=7>拒绝</font></b>";
    ASSERT_FALSE(
        control().call("POST", "/refuse_login", {{"ret", 1203}, {"message", message}}).is_null());
    start_up();
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    ASSERT_TRUE(control().confirm());
    const QString shown = QStringLiteral("登录被拒绝：") + QString::fromStdString(message) +
                          QStringLiteral("　微信不允许这个帐号在网页上登录时");
    ASSERT_TRUE(status_shows(shown));
    EXPECT_EQ(window_->status_line().textFormat(), Qt::PlainText);
    expect_everywhere(shown, false);
    EXPECT_FALSE(window_->grab().isNull());  // drawn, with nothing read as a picture
}

// A ticket reply that is an HTML page is no sign-in either.
TEST_F(StatusLineTest, AnHtmlTicketReplyIsARefusalWithAClearText) {
    ASSERT_TRUE(control()
                    .call("POST", "/inject",
                          {{"endpoint", "webwxnewloginpage"},
                           {"body", "<html><body>Moved</body></html>"}})["ok"]
                    .get<bool>());
    start_up();
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    const std::string refused_uuid = control().latest_uuid();
    ASSERT_TRUE(control().confirm());
    ASSERT_TRUE(status_shows(QStringLiteral("登录被拒绝：微信的登录回复无法识别")));
    ASSERT_TRUE(process_events_until([&] { return control().latest_uuid() != refused_uuid; }));
    EXPECT_EQ(monitor_threads_, 0);
}

// A speech key the service refuses: the status says so, beside the login's state.
TEST_F(StatusLineTest, ARefusedSpeechKeyIsShownBesideTheState) {
    Config config = config_;
    config.speech.client_secret = "wrong";
    remake_program(config);
    start_up();
    ASSERT_TRUE(status_shows(QStringLiteral("请用手机微信扫描二维码登录")));
    announce(program_->voice(), gbk("测试"), 0);
    ASSERT_TRUE(status_shows(QStringLiteral("语音服务拒绝（密钥无效），改用本机语音")));
    expect_everywhere(QStringLiteral("请用手机微信扫描二维码登录；语音服务拒绝"), false);
}

// The monitor's states after the sign-in: sync checks that get no usable answer for longer
// than lost_after put the status out of reach, an answer brings the watching back, and a lost
// session says the program restarts.
TEST_F(StatusLineTest, UnansweredSyncChecksAndALostSessionAreShownEverywhere) {
    start_up();
    ASSERT_TRUE(process_events_until([&] { return has_picture(); }));
    ASSERT_TRUE(control().confirm());
    ASSERT_TRUE(status_shows(QStringLiteral("正在监控收款（自 ")));
    ASSERT_TRUE(login_ends());
    // Three checks answered with a page that is no sync check, a pause of a second after each:
    // the second is past lost_after, the fourth is the service's own answer again.
    ASSERT_TRUE(
        control()
            .call("POST", "/inject",
                  {{"endpoint", "synccheck"}, {"body", "<html></html>"}, {"times", 3}})["ok"]
            .get<bool>());
    std::atomic<bool> restarted{false};
    WebReceiptSource source(program_->session());
    MonitorContext context{.source = source,
                           .window = *view_,
                           .voice_box = program_->voice_box(),
                           .ledger = program_->ledger(),
                           .is_quitting = program_->is_quitting,
                           .restart_program = [&restarted] { restarted = true; },
                           .announce = {},
                           .clock = clock_,
                           .stop = program_->stop(),
                           .backoff = {.first_pause = std::chrono::milliseconds(1000),
                                       .longest_pause = std::chrono::milliseconds(1000)},
                           .lost_after = std::chrono::milliseconds(100),
                           .status = &program_->status()};
    std::thread loop([&context] { monitor_loop(context); });
    // Ends the loop whatever the test's outcome, before the program goes.
    const auto ended = [&] {
        program_->stop().request_stop();
        loop.join();
    };
    struct Join {
        std::function<void()> end;
        ~Join() { end(); }
    } join{ended};

    ASSERT_TRUE(status_shows(QStringLiteral("网络中断，收款未在监控，正在重试（自 ")));
    expect_everywhere(QStringLiteral("网络中断，收款未在监控"), false);
    ASSERT_TRUE(status_shows(QStringLiteral("正在监控收款（自 ")));
    expect_everywhere(QStringLiteral("正在监控收款"), true);

    ASSERT_TRUE(control().disconnect());
    ASSERT_TRUE(status_shows(QStringLiteral("微信掉线，收款未在监控，正在重启…")));
    expect_everywhere(QStringLiteral("微信掉线"), false);
    EXPECT_TRUE(process_events_until([&] { return restarted.load(); }));
}

}  // namespace
}  // namespace lanhe
