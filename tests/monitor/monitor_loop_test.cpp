#include "monitor/monitor_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "http/http_settings.h"
#include "monitor/disconnected_caption.h"
#include "monitor/sync_outage.h"
#include "platform/config.h"
#include "session/wx_session.h"
#include "support/fake_clock.h"
#include "support/fake_hosts.h"
#include "support/fake_window.h"
#include "support/local_server.h"
#include "support/receipt_texts.h"
#include "support/sandbox_process.h"
#include "support/temp_ledger.h"
#include "support/test_ca.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindow;

const BackoffTiming SHORT_PAUSES{20ms, 100ms};

bool caption_is_disconnected(const FakeWindow::Shown& shown) {
    return !shown.captions.empty() && shown.captions.back().rfind(DISCONNECTED_PREFIX, 0) == 0;
}

// A session signed in at the sandbox, watched by monitor_loop on a thread of the test.
class MonitorLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.ready());
        ASSERT_TRUE(sign_in());
    }

    void TearDown() override {
        if (loop.joinable()) {
            quitting = 0;
            sandbox.control().disconnect();
            loop.join();
        }
    }

    bool sign_in() {
        Text uuid;
        session->get_qr_code(uuid);
        Text cookies = session->get_cookies();
        Bytes avatar;
        if (uuid.empty() || !sandbox.control().confirm("web")) return false;
        for (int poll = 0; poll < 20; ++poll) {
            if (session->poll_login(uuid, cookies, avatar) == LOGIN_CONFIRMED) {
                if (!session->complete_login()) return false;
                Text nick_name;
                session->init_session(nick_name);
                return true;
            }
        }
        return false;
    }

    void start_loop() {
        loop = std::thread([this] { monitor_loop(context); });
        // The first sync check is held by the sandbox once it has arrived.
        ASSERT_TRUE(sandbox.control().wait_for_request("/synccheck"));
    }

    // A session on the sandbox's hosts, trusting its certificates.
    std::unique_ptr<WxSession> make_session() {
        std::ostringstream errors;
        const Config config = load_config(sandbox.config_path(), errors);
        return std::make_unique<WxSession>(config.hosts, HttpSettings{config.network.ca_file},
                                           clock, [](const Text&) {});
    }

    testing::SandboxProcess sandbox{{.hold_ms = 2000, .demo = false, .extra_arguments = {}}};
    SystemClock clock;
    StopSignal stop;
    std::unique_ptr<WxSession> session = make_session();
    FakeWindow window;
    testing::TempLedger ledger{clock};
    std::atomic<int> quitting{0};
    std::atomic<int> restarts{0};
    std::vector<Text> spoken;  // written by the loop's thread only while the test waits
    std::mutex spoken_lock;
    MonitorContext context{.session = *session,
                           .window = window,
                           .ledger = *ledger,
                           .is_quitting = quitting,
                           .restart_program = [this] { ++restarts; },
                           .announce =
                               [this](const Text& text, int) {
                                   std::lock_guard hold(spoken_lock);
                                   spoken.push_back(text);
                               },
                           .clock = clock,
                           .stop = stop,
                           .backoff = SHORT_PAUSES};
    std::thread loop;
};

TEST_F(MonitorLoopTest, ListsEachReceiptOnceAndNothingElse) {
    start_loop();
    auto& control = sandbox.control();
    control.push_receipt(1, "12.50", "谢谢");
    control.push_text("收款金额：￥9.99<br/>不是收款");
    control.push(
        {{"kind", "raw"}, {"msg_type", 49}, {"content", "&lt;appmsg&gt;分享&lt;/appmsg&gt;"}});
    control.push({{"kind", "repeat_last"}});
    control.push_receipt(2, "8.80", "小明");
    // Each sync's messages are listed before the next sync check: once the loop checks again
    // after fetching them all, a wrongly listed repeat would be on the window.
    ASSERT_TRUE(control.wait_until_fetched());
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0][0], "1");
    EXPECT_EQ(shown.rows[0][1], "12.50");
    EXPECT_EQ(shown.rows[0][3], gbk("谢谢"));
    EXPECT_EQ(shown.rows[1][0], "2");
    EXPECT_EQ(shown.rows[1][1], "8.80");
    EXPECT_EQ(shown.rows[1][3], gbk("小明"));
    std::lock_guard hold(spoken_lock);
    EXPECT_EQ(spoken,
              (std::vector<Text>{receipt_announcement("12.50"), receipt_announcement("8.80")}));
}

TEST_F(MonitorLoopTest, LostSessionShowsTheCaptionAndRestarts) {
    start_loop();
    sandbox.control().disconnect();
    loop.join();  // the restart returned: the loop ends
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(caption_is_disconnected(window.shown()));
}

TEST_F(MonitorLoopTest, WhileQuittingOnlyTheCaptionChanges) {
    quitting = 1;
    start_loop();
    const long held = sandbox.control().requests().back().seq;
    sandbox.control().disconnect();
    ASSERT_TRUE(window.wait_until(caption_is_disconnected));
    // A restart would come before the loop checks again.
    ASSERT_TRUE(test::wait_until(
        [&] { return !sandbox.control().requests_to("/synccheck", held).empty(); }));
    EXPECT_EQ(restarts, 0);
    const auto shown = window.shown();
    EXPECT_TRUE(shown.rows.empty());
    EXPECT_TRUE(shown.labels.empty());
    EXPECT_EQ(shown.tray_removals, 0);
}

TEST(MonitorLoopPauses, SyncChecksWithoutAnAnswerAreSpacedOut) {
    test::ResettingHost push;  // a push host that never answers
    // The loop never ends by itself here: what it uses lives until the test program ends.
    auto* clock = new testing::FakeClock;
    auto* session = new WxSession(ServiceHosts{}, {}, *clock, [](const Text&) {});
    session->push_host = push.host();
    auto* window = new FakeWindow;
    auto* quitting = new std::atomic<int>{0};
    auto* stop = new StopSignal;
    // In the test process's own folder, which goes when the process ends.
    auto* ledger = new Ledger({"receipts.sqlite3"}, *clock, *new FixedZone(std::chrono::hours(8)));
    auto* context = new MonitorContext{.session = *session,
                                       .window = *window,
                                       .ledger = *ledger,
                                       .is_quitting = *quitting,
                                       .restart_program = {},
                                       .announce = {},
                                       .clock = *clock,
                                       .stop = *stop,
                                       .backoff = {50ms, 200ms, 0ms}};
    std::thread([context] { monitor_loop(*context); }).detach();
    // Each check without an answer is followed by a pause, doubling up to the longest.
    const std::vector<std::chrono::milliseconds> expected = {50ms, 100ms, 200ms, 200ms};
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ASSERT_TRUE(clock->wait_for_pauses(n));
        EXPECT_EQ(clock->pauses()[n - 1], expected[n - 1]);
        EXPECT_EQ(push.connections(), static_cast<int>(n));  // no check during a pause
        clock->advance(clock->pauses()[n - 1]);
    }
    // From here on the session sends nothing, so the loop only pauses until the program ends.
    session->logout();
}

// A push host that answers every sync check at once: with a captive portal's page while
// `portal` is set, else with the service's "nothing new".
class InstantPushHost {
public:
    InstantPushHost() {
        server_.handlers().Get("/cgi-bin/mmwebwx-bin/synccheck", [this](const httplib::Request&,
                                                                        httplib::Response& res) {
            ++checks;
            if (portal)
                res.set_content("<html>Please sign in to the Wi-Fi</html>", "text/html");
            else if (receipts > 0)
                res.set_content(R"(window.synccheck={retcode:"0",selector:"2"})",
                                "text/javascript");
            else
                res.set_content(R"(window.synccheck={retcode:"0",selector:"0"})",
                                "text/javascript");
        });
        // Each sync hands over one receipt while `receipts` lasts.
        server_.handlers().Post("/cgi-bin/mmwebwx-bin/webwxsync", [this](const httplib::Request&,
                                                                         httplib::Response& res) {
            const int left = receipts > 0 ? receipts-- : 0;
            const std::string notice = gbk_to_utf8(
                testing::first_layout_notice("1.00", std::to_string(1766300000 + left), "a"));
            const nlohmann::json reply = {
                {"BaseResponse", {{"Ret", 0}}},
                {"AddMsgCount", left > 0 ? 1 : 0},
                {"AddMsgList", left > 0
                                   ? nlohmann::json::array({{{"MsgType", 49}, {"Content", notice}}})
                                   : nlohmann::json::array()},
                {"SyncKey", {{"Count", 1}, {"List", {{{"Key", 1}, {"Val", left}}}}}}};
            res.set_content(reply.dump(), "application/json");
        });
        server_.start();
    }
    Text host() const { return server_.host(); }
    HttpSettings http() const {
        return {.ca_file = test::TestCa::instance().ca_file(), .inet_limits = INET_LIMITS};
    }

    std::atomic<bool> portal{false};
    std::atomic<int> checks{0};
    std::atomic<int> receipts{0};

private:
    test::LocalServer server_{test::LocalServer::Scheme::https};
};

// What a loop started on a detached thread uses: it never ends by itself here, so all of it
// lives until the test program ends. Its time passes only as the test lets its pauses pass.
struct DetachedLoop {
    explicit DetachedLoop(const InstantPushHost& push)
        : session(new WxSession(ServiceHosts{}, push.http(), *clock, [](const Text&) {})) {
        session->push_host = push.host();
        session->session_host = push.host();
    }

    testing::FakeClock* clock = new testing::FakeClock;
    StopSignal* stop = new StopSignal;
    Ledger* ledger =
        new Ledger({"receipts.sqlite3"}, *clock, *new FixedZone(std::chrono::hours(8)));
    WxSession* session;
    FakeWindow* window = new FakeWindow;
    std::atomic<int>* quitting = new std::atomic<int>{0};
    std::vector<Text>* spoken = new std::vector<Text>;
    std::mutex* spoken_lock = new std::mutex;
    std::size_t pauses_passed = 0;

    void start(BackoffTiming timing, std::chrono::milliseconds lost_after) {
        auto* context = new MonitorContext{.session = *session,
                                           .window = *window,
                                           .ledger = *ledger,
                                           .is_quitting = *quitting,
                                           .restart_program = {},
                                           .announce =
                                               [this](const Text& text, int) {
                                                   std::lock_guard hold(*spoken_lock);
                                                   spoken->push_back(text);
                                               },
                                           .clock = *clock,
                                           .stop = *stop,
                                           .backoff = timing,
                                           .lost_after = lost_after,
                                           .caption = "welcome"};
        std::thread([context] { monitor_loop(*context); }).detach();
    }
    // Waits for the loop's next pause and lets it pass; the pause it asked for.
    std::chrono::milliseconds pass_pause() {
        EXPECT_TRUE(clock->wait_for_pauses(pauses_passed + 1));
        const std::chrono::milliseconds pause = clock->pauses().at(pauses_passed++);
        clock->advance(pause);
        return pause;
    }
    // Lets pauses pass until `done` holds, at most `limit` of them; whether it came to hold.
    bool pass_pauses_until(const std::function<bool(const FakeWindow::Shown&)>& done,
                           int limit = 100) {
        for (int i = 0; i < limit; ++i) {
            pass_pause();
            clock->wait_for_pauses(pauses_passed + 1);  // the loop's next cycle has run
            if (done(window->shown())) return true;
        }
        return false;
    }
    std::vector<Text> said() const {
        std::lock_guard hold(*spoken_lock);
        return *spoken;
    }
    // From here on the session sends nothing, so the loop only pauses until the program ends.
    ~DetachedLoop() { session->logout(); }
};

TEST(MonitorLoopPauses, SyncChecksAnsweredAtOnceAreSpacedOut) {
    InstantPushHost push;
    DetachedLoop loop(push);
    loop.start({50ms, 200ms, 100ms}, 120s);
    // Every check answered at once is followed by the rest of the shortest cycle, and no check
    // comes during it.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(loop.pass_pause(), 100ms);
        EXPECT_EQ(push.checks, n);
    }
    EXPECT_TRUE(loop.said().empty());
}

// A check that brought receipts is followed at once by the next: the service may hold more,
// and the shop waits for them. Once nothing comes the checks are spaced out again.
TEST(MonitorLoopPauses, AfterReceiptsTheNextCheckGoesAtOnce) {
    InstantPushHost push;
    push.receipts = 3;
    DetachedLoop loop(push);
    loop.start({50ms, 200ms, 100ms}, 120s);
    // The first pause comes after the first check that found nothing to fetch.
    ASSERT_TRUE(loop.clock->wait_for_pauses(1));
    EXPECT_EQ(loop.clock->pauses().at(0), 100ms);
    EXPECT_EQ(push.checks, 4);
    EXPECT_EQ(loop.window->shown().rows.size(), 3u);
}

// Checks that come back at once with somebody else's page are no sign of life: after the
// limit the window and the voice say so, once; once the service answers the caption returns.
TEST(MonitorLoopOutage, UnansweredChecksAreToldOnceAndTheAnswerEndsThem) {
    const auto last_caption_is = [](const Text& caption) {
        return [caption](const FakeWindow::Shown& s) {
            return !s.captions.empty() && s.captions.back() == caption;
        };
    };
    InstantPushHost push;
    push.portal = true;
    DetachedLoop loop(push);
    loop.start({10ms, 20ms, 10ms}, 200ms);
    ASSERT_TRUE(loop.pass_pauses_until(last_caption_is(OUTAGE_CAPTION)));
    EXPECT_FALSE(loop.pass_pauses_until([](const FakeWindow::Shown&) { return false; }, 10));
    EXPECT_EQ(loop.said(), std::vector<Text>{OUTAGE_ALERT});
    EXPECT_EQ(loop.window->shown().captions, std::vector<Text>{OUTAGE_CAPTION});

    push.portal = false;
    ASSERT_TRUE(loop.pass_pauses_until(last_caption_is("welcome")));
    // A second outage is told again.
    push.portal = true;
    ASSERT_TRUE(loop.pass_pauses_until(last_caption_is(OUTAGE_CAPTION)));
    EXPECT_EQ(loop.window->shown().captions.size(), 3u);
    EXPECT_EQ(loop.said(), (std::vector<Text>{OUTAGE_ALERT, OUTAGE_ALERT}));
}

}  // namespace
}  // namespace lanhe
