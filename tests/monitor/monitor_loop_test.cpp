#include "monitor/monitor_loop.h"
#include "monitor/web_receipt_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "http/http_settings.h"
#include "monitor/disconnected_caption.h"
#include "monitor/sync_outage.h"
#include "platform/config.h"
#include "session/reply_limits.h"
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
#include "text/encoding.h"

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
        if (uuid.empty() || !confirm_login()) return false;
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

    // The phone confirms; the init's contacts name the pay-notice account.
    virtual bool confirm_login() { return sandbox.control().confirm("web"); }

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
    FixedZone zone{std::chrono::hours(8)};
    WatchStatus status{clock, zone};
    std::vector<Text> told;  // the status lines, once a test subscribes
    std::mutex told_lock;
    std::atomic<int> quitting{0};
    std::atomic<int> restarts{0};
    std::vector<Text> spoken;  // written by the loop's thread only while the test waits
    std::mutex spoken_lock;
    WebReceiptSource source{*session};
    VoiceBox voice_box;
    MonitorContext context{.source = source,
                           .window = window,
                           .voice_box = voice_box,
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

// The session is kept for the next start only once the sync's receipts are in the ledger:
// a crash in between must fetch them again with the key kept before.
TEST_F(MonitorLoopTest, TheSessionIsKeptOnlyOnceTheSyncsReceiptsAreInTheLedger) {
    ReplyInHand in_hand;
    context.reply_in_hand = &in_hand;
    std::vector<std::size_t> listed_when_kept;
    std::mutex kept_lock;
    context.synced = [this, &listed_when_kept, &kept_lock] {
        const auto today = ledger->today_receipts();
        const std::lock_guard hold(kept_lock);
        listed_when_kept.push_back(today.ok() ? today.value().size() : 0);
    };
    start_loop();
    sandbox.control().push_receipt(1, "12.50", "谢谢");
    ASSERT_TRUE(sandbox.control().wait_until_fetched());
    const std::lock_guard hold(kept_lock);
    EXPECT_EQ(listed_when_kept, std::vector<std::size_t>{1});
}

// Receipt-like messages of a contact or a group are no payments; the pay account is known from
// the init, so nobody is looked up.
TEST_F(MonitorLoopTest, OnlyThePayAccountsNoticesAreListed) {
    start_loop();
    auto& control = sandbox.control();
    control.push({{"kind", "receipt"}, {"amount", "888.00"}, {"from", "contact"}});
    control.push({{"kind", "receipt"}, {"amount", "666.00"}, {"from", "group"}});
    control.push_receipt(1, "12.50", "谢谢");
    control.push({{"kind", "repeat_last"}, {"from", "contact"}});
    ASSERT_TRUE(control.wait_until_fetched());
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0][1], "12.50");
    EXPECT_EQ(shown.rows[0][3], gbk("谢谢"));
    {
        std::lock_guard hold(spoken_lock);
        EXPECT_EQ(spoken, std::vector<Text>{receipt_announcement("12.50")});
    }
    EXPECT_TRUE(control.requests_to("/webwxbatchgetcontact").empty());
    EXPECT_EQ(control.violation_count(), 0);
}

// The same sync reply past the limit, again and again: logged each time, told in the status
// line from the third, an outage once the limit has passed; the reply that can be read at last
// brings the receipt and ends it all.
TEST_F(MonitorLoopTest, AnOversizedReplySentAgainAndAgainIsToldAndIsAnOutage) {
    context.status = &status;
    context.lost_after = 300ms;
    status.subscribe([&](const WatchReport&, const Text& text) {
        std::lock_guard hold(told_lock);
        told.push_back(text);
    });
    start_loop();
    auto& control = sandbox.control();
    const int times = 6;
    ASSERT_TRUE(control
                    .call("POST", "/inject",
                          {{"endpoint", "webwxsync"},
                           {"body", std::string(MAX_REPLY_BYTES + 1, ' ')},
                           {"times", times}})
                    .value("ok", false));
    control.push_receipt(1, "20.00", "大单");
    // The receipt is heard, then the end of the outage is said.
    ASSERT_TRUE(test::wait_until([&] {
        std::lock_guard hold(spoken_lock);
        return spoken.size() == 3;
    }));
    EXPECT_EQ(window.shown().rows.size(), 1u);
    EXPECT_EQ(control.requests_to("/webwxsync").size(), static_cast<std::size_t>(times + 1));
    const auto said = [&] {
        std::lock_guard hold(told_lock);
        return told;
    }();
    const auto says = [&](const char* words) {
        return std::any_of(said.begin(), said.end(),
                           [&](const Text& t) { return t.find(gbk(words)) != Text::npos; });
    };
    EXPECT_TRUE(says("；微信的回复无法读取，收款可能漏报"));
    EXPECT_TRUE(says("网络中断，收款未在监控"));
    EXPECT_EQ(status.current().state, WatchState::watching);
    EXPECT_FALSE(status.current().replies_unreadable);
    std::lock_guard hold(spoken_lock);
    EXPECT_EQ(spoken,
              (std::vector<Text>{OUTAGE_ALERT, receipt_announcement("20.00"), OUTAGE_OVER}));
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

// A login whose init does not name the pay-notice account: its sender is asked of the service,
// once it answers, and a receipt that comes while it cannot be asked is listed, marked.
class MonitorLoopUnlistedPayAccount : public MonitorLoopTest {
protected:
    bool confirm_login() override {
        return sandbox.control()
            .call("POST", "/confirm", {{"host", "web"}, {"list_pay_account", false}})
            .value("ok", false);
    }
};

TEST_F(MonitorLoopUnlistedPayAccount, TheSenderIsAskedOnceAndAnUncheckedOneIsMarked) {
    start_loop();
    auto& control = sandbox.control();
    ASSERT_TRUE(control
                    .call("POST", "/inject",
                          {{"endpoint", "webwxbatchgetcontact"}, {"body", "busy"}, {"status", 503}})
                    .value("ok", false));
    control.push_receipt(1, "1.00", "a");
    ASSERT_TRUE(control.wait_until_fetched());
    control.push_receipt(1, "2.00", "b");
    control.push_receipt(2, "3.00", "c");
    ASSERT_TRUE(control.wait_until_fetched());
    const auto shown = window.shown();
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[0][3], gbk("（未核实）a"));
    EXPECT_EQ(shown.rows[1][3], "b");
    EXPECT_EQ(shown.rows[2][3], "c");
    const auto kept = ledger->today_receipts().value();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].sender_unverified);
    EXPECT_FALSE(kept[1].sender_unverified);
    EXPECT_EQ(control.requests_to("/webwxbatchgetcontact").size(), 2u);
    EXPECT_EQ(control.violation_count(), 0);
    std::lock_guard hold(spoken_lock);
    EXPECT_EQ(spoken.size(), 3u);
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
    auto* context = new MonitorContext{.source = *new WebReceiptSource(*session),
                                       .window = *window,
                                       .voice_box = *new VoiceBox,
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
                {"AddMsgList",
                 left > 0 ? nlohmann::json::array(
                                {{{"MsgType", 49}, {"FromUserName", "@pay"}, {"Content", notice}}})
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
        // The receipts come from the pay-notice account the init named.
        session->init_contacts = {
            {.user_name = "@pay", .nick_name = gbk("微信支付"), .alias = {}, .verify_flag = 24}};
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
        auto* context = new MonitorContext{.source = *new WebReceiptSource(*session),
                                           .window = *window,
                                           .voice_box = *new VoiceBox,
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
    EXPECT_EQ(loop.said(), (std::vector<Text>{OUTAGE_ALERT, OUTAGE_OVER, OUTAGE_ALERT}));
}

// An outage past the limit is unwatched time from its first unanswered check, reminded of
// while it lasts; its end closes the span and is said once. The watch pauses on a clock of
// its own, so that the loop's pauses are let pass one by one.
TEST(MonitorLoopOutage, AnOutageIsUnwatchedTimeUntilTheServiceAnswersAgain) {
    InstantPushHost push;
    push.portal = true;
    testing::FakeClock clock;
    testing::FakeClock watch_clock;
    testing::TempLedger ledger{clock};
    std::atomic<int> reminders{0};
    std::atomic<UnwatchedCause> reminded_for{UnwatchedCause::other};
    SignInWatch watch(*ledger, watch_clock, {std::chrono::minutes(1), std::chrono::hours(24)},
                      [&](UnwatchedCause cause) {
                          reminded_for = cause;
                          ++reminders;
                      },
                      {});
    watch.start(false);
    watch.signed_in();
    WxSession session(ServiceHosts{}, push.http(), clock, [](const Text&) {});
    session.push_host = push.host();
    FakeWindow window;
    std::atomic<int> quitting{0};
    StopSignal stop;
    std::vector<Text> spoken;
    std::mutex spoken_lock;
    WebReceiptSource source(session);
    VoiceBox voice_box;
    MonitorContext context{.source = source,
                           .window = window,
                           .voice_box = voice_box,
                           .ledger = *ledger,
                           .is_quitting = quitting,
                           .restart_program = {},
                           .announce =
                               [&](const Text& text, int) {
                                   std::lock_guard hold(spoken_lock);
                                   spoken.push_back(text);
                               },
                           .clock = clock,
                           .stop = stop,
                           .backoff = {10ms, 20ms, 10ms},
                           .lost_after = 200ms,
                           .caption = "welcome",
                           .watch = &watch};
    const auto first_unanswered = clock.system_now();
    std::thread loop([&] { monitor_loop(context); });
    std::size_t passed = 0;
    const auto pass_pauses_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            if (!clock.wait_for_pauses(passed + 1)) return false;
            clock.advance(clock.pauses().at(passed++));
            clock.wait_for_pauses(passed + 1);  // the loop's next cycle has run
        }
        return done();
    };
    const auto periods = [&] {
        const Day today = ledger->today();
        return ledger->unwatched_between(today, today).value();
    };
    ASSERT_TRUE(pass_pauses_until([&] { return !periods().empty(); }));
    EXPECT_EQ(periods()[0].start, first_unanswered);
    EXPECT_EQ(periods()[0].cause, UnwatchedCause::network_down);
    EXPECT_FALSE(periods()[0].end);

    // The outage's own reminder, as often as a lost sign-in's.
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(watch_clock.wait_for_pauses(static_cast<std::size_t>(n) + 1));
        watch_clock.advance(std::chrono::minutes(1));
        ASSERT_TRUE(test::wait_until([&] { return reminders == n; }));
    }
    EXPECT_EQ(reminded_for, UnwatchedCause::network_down);

    push.portal = false;
    ASSERT_TRUE(pass_pauses_until([&] { return periods()[0].end.has_value(); }));
    const int checks = push.checks;
    ASSERT_TRUE(pass_pauses_until([&] { return push.checks >= checks + 3; }));  // said once
    EXPECT_EQ(*periods()[0].end, watch_clock.system_now());
    {
        std::lock_guard hold(spoken_lock);
        EXPECT_EQ(spoken, (std::vector<Text>{OUTAGE_ALERT, OUTAGE_OVER}));
    }
    EXPECT_FALSE(watch.reminding());
    EXPECT_EQ(periods().size(), 1u);

    stop.request_stop();
    session.logout();
    clock.notify_stop();
    loop.join();
}

}  // namespace
}  // namespace lanhe
