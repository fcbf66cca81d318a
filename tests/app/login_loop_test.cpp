/*
 * Checks how the login loop paces its requests when it cannot get in, and how a quit ends it. The
 * loop blocks, so it runs on a thread of its own against local hosts, while the test holds a fake
 * clock: it waits until the loop has entered its nth pause, checks the length, and advances the
 * clock to let it go on. To end, the test requests the stop first and then notifies the clock, so
 * that the woken wait finds the stop already set. Timing rules are also checked directly, without
 * a loop, and the start-up is stopped in the same way during its greeting.
 */
#include "program/login_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "http/http_settings.h"
#include "offline_program.h"
#include "program/program.h"
#include "program/start_up.h"
#include "status_display.h"
#include "support/environment_setting.h"
#include "support/fake_clock.h"
#include "support/fake_hosts.h"
#include "support/fake_window.h"
#include "support/local_server.h"
#include "support/test_ca.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

TEST(LoginLoopTiming, PausesDoubleFromOneSecondUpToThirtyAndEndWithAnAnswer) {
    struct Step {
        bool answered;
        std::chrono::milliseconds pause;
    };
    // One continuous run, not separate cases: the pause returned for one row is passed in for the
    // next. Doubling 16 s would give 32 s, which is cut to 30 s; an answer brings the pause back
    // to 0, and the next failure begins again at 1 s.
    const Step steps[] = {
        {true, 0ms},     {false, 1000ms},  {false, 2000ms},  {false, 4000ms},
        {false, 8000ms}, {false, 16000ms}, {false, 30000ms}, {false, 30000ms},
        {true, 0ms},     {true, 0ms},      {false, 1000ms},  {true, 0ms},
    };
    auto pause = 0ms;
    for (const Step& step : steps) {
        pause = next_poll_pause(ProgramTimings{}, pause, step.answered);
        EXPECT_EQ(pause, step.pause);
    }
}

TEST(ProgramTimings, GreetingPauseIsFourSecondsUnlessTheEnvironmentShortensIt) {
    // The test changes an environment variable, which belongs to the whole process.
    LANHE_SKIP_UNLESS_ALONE();
    EXPECT_EQ(ProgramTimings{}.greeting_pause, 4000ms);
    EXPECT_EQ(ProgramTimings{}.poll_retry_first, 1000ms);
    EXPECT_EQ(ProgramTimings{}.poll_retry_max, 30000ms);
    struct Case {
        const char* value;  // null: not set
        std::chrono::milliseconds pause;
    };
    // Only a whole, non-negative number that fits is taken; anything else falls back to four
    // seconds. "12x" does not count as 12, and the twenty nines are more than 64 bits can hold.
    // "0" is a valid setting and means no pause at all.
    const Case cases[] = {
        {nullptr, 4000ms},
        {"0", 0ms},
        {"250", 250ms},
        {"", 4000ms},
        {"-5", 4000ms},
        {"12x", 4000ms},
        {"99999999999999999999", 4000ms},
    };
    test::EnvironmentSetting setting("LANHE_GREETING_PAUSE_MS", nullptr);
    for (const Case& c : cases) {
        setting.set(c.value);
        EXPECT_EQ(timings_from_environment().greeting_pause, c.pause)
            << (c.value != nullptr ? c.value : "unset");
    }
}

// A service that the login loop polls without getting in, and the polls it has had.
class UnansweringService {
public:
    // Services are owned and deleted through a pointer to this base.
    virtual ~UnansweringService() = default;
    virtual ServiceHosts hosts() const = 0;
    virtual HttpSettings settings() const { return {}; }
    virtual std::size_t polls() const = 0;
};

// A network on which no request gets an answer.
class DeadNetwork final : public UnansweringService {
public:
    ServiceHosts hosts() const override {
        ServiceHosts hosts;
        hosts.login = dead_.host();
        hosts.qr = dead_.host();
        return hosts;
    }
    // Counts connections, which equals the number of polls only as long as each poll opens exactly
    // one.
    std::size_t polls() const override { return std::size_t(dead_.connections()); }

private:
    test::ResettingHost dead_;
};

// `make` is a plain function pointer, so a case stays copyable as a test parameter; a unique_ptr
// held here would not be. Each test run builds its own service from it.
struct UnansweredCase {
    const char* name;
    std::unique_ptr<UnansweringService> (*make)();
    std::vector<std::chrono::milliseconds> pauses;  // after the first polls, in order
};

class LoginLoopWaits : public ::testing::TestWithParam<UnansweredCase> {};

// Each poll that does not get the login through is followed by a pause, doubling up to the
// longest; no poll goes out during a pause, and quitting ends the pause at once.
TEST_P(LoginLoopWaits, BetweenPollsThatDoNotGetIn) {
    // Declared before the program, so the service outlives everything that polls it.
    const auto service = GetParam().make();
    testing::FakeClock clock;
    ProgramTimings timings;
    // With these bounds the pauses run 50, 100, 200, and then 200 again where doubling would give
    // 400.
    timings.poll_retry_first = 50ms;
    timings.poll_retry_max = 200ms;
    testing::FakeWindow window;
    // Counts starts of the monitor thread, which follows a login that got through; here it must
    // stay at zero.
    std::atomic<int> monitors = 0;
    const auto program =
        testing::offline_program("/nonexistent", clock, timings,
                                 [&](Config& config) {
                                     config.hosts = service->hosts();
                                     config.network.ca_file = service->settings().ca_file;
                                 },
                                 {.window = &window, .monitor_thread = [&] { ++monitors; }});
    // With a code already in place the loop can begin by polling instead of fetching one.
    program->login_uuid = "uuid";
    show_status_changes(program->status(), window);

    std::thread login([&] { login_loop(*program); });
    const std::vector<std::chrono::milliseconds>& expected = GetParam().pauses;
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        // Returns once the loop has entered its nth pause. The loop then stands still until the
        // clock moves, so the checks below do not race with it.
        ASSERT_TRUE(clock.wait_for_pauses(n));
        EXPECT_EQ(clock.pauses()[n - 1], expected[n - 1]);
        // Exactly n polls by the nth pause: one before each pause, and none sent while a pause
        // lasts.
        EXPECT_EQ(service->polls(), n);
        clock.advance(clock.pauses()[n - 1]);
    }
    // One further pause is entered and the clock is not advanced for it, so the loop can leave it
    // only because of the quit.
    ASSERT_TRUE(clock.wait_for_pauses(expected.size() + 1));
    program->is_quitting = 1;
    program->stop().request_stop();
    clock.notify_stop();
    // That this returns is itself the check that quitting cuts the pause short.
    login.join();
    EXPECT_EQ(monitors, 0);
}

INSTANTIATE_TEST_SUITE_P(LoginLoop, LoginLoopWaits,
                         ::testing::Values(UnansweredCase{
                             "NoAnswer",
                             [] { return std::unique_ptr<UnansweringService>(new DeadNetwork); },
                             {50ms, 100ms, 200ms, 200ms}}),
                         [](const ::testing::TestParamInfo<UnansweredCase>& info) {
                             return info.param.name;
                         });

// A refused ticket is not asked for again: the refusal is shown and said once, and the login
// goes on with a fresh code (none comes here, so it is fetched again, not flat out).
TEST(LoginLoop, ARefusedTicketIsNotAskedForAgain) {
    test::LocalServer service(test::LocalServer::Scheme::https);
    service.handlers().Get(
        "/cgi-bin/mmwebwx-bin/login", [&](const httplib::Request&, httplib::Response& response) {
            // The poll is answered as a confirmed login, with a redirect to the ticket page on
            // this same server.
            response.set_content("window.code=200;\nwindow.redirect_uri=\"" +
                                     service.url("/cgi-bin/mmwebwx-bin/webwxnewloginpage") +
                                     "?ticket=t&uuid=uuid&lang=zh_CN&scan=1\";",
                                 "text/javascript");
        });
    service.handlers().Get("/cgi-bin/mmwebwx-bin/webwxnewloginpage",
                           [](const httplib::Request&, httplib::Response& response) {
                               // The ticket page refuses with code 1203, which must turn up again
                               // in the status text below.
                               response.set_content("<error><ret>1203</ret></error>", "text/plain");
                           });
    service.start();
    ServiceHosts hosts;
    hosts.login = service.host();
    // The test starts nothing on this port, so fetching a fresh code fails each time and the loop
    // falls into its growing pauses.
    hosts.web = hosts.qr = "127.0.0.1:9";
    testing::FakeClock clock;
    ProgramTimings timings;
    timings.poll_retry_first = 50ms;
    timings.poll_retry_max = 200ms;
    testing::FakeWindow window;
    std::atomic<int> monitors = 0;
    const auto program =
        testing::offline_program("/nonexistent", clock, timings,
                                 [&](Config& config) {
                                     config.hosts = hosts;
                                     // The server speaks https with the test's own certificate
                                     // authority, which the program has to be told about.
                                     config.network.ca_file = test::TestCa::instance().ca_file();
                                 },
                                 {.window = &window, .monitor_thread = [&] { ++monitors; }});
    program->login_uuid = "uuid";
    // Connected before the login thread starts, so that the refusal's status reaches the window's
    // record.
    show_status_changes(program->status(), window);

    // Counts the requests whose target begins with `path`; the query after it may be anything.
    const auto requests = [&](const std::string& path) {
        std::size_t count = 0;
        for (const test::ReceivedRequest& request : service.requests()) {
            count += request.target.rfind(path, 0) == 0 ? 1 : 0;
        }
        return count;
    };
    std::thread login([&] { login_loop(*program); });
    // The alert's wait first, then the pauses between fetches of a fresh code.
    ASSERT_TRUE(clock.wait_for_pauses(1));
    // The length of the alert's wait is not checked here, it is only let pass.
    clock.advance(clock.pauses()[0]);
    const std::vector<std::chrono::milliseconds> expected = {50ms, 100ms, 200ms};
    // Index 0 of the pauses is the alert's wait, so the nth pause between fetches is at index n
    // and exists once n + 1 pauses have begun.
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ASSERT_TRUE(clock.wait_for_pauses(n + 1));
        EXPECT_EQ(clock.pauses()[n], expected[n - 1]);
        clock.advance(clock.pauses()[n]);
    }
    // The fifth pause: the alert's, the three just passed, and one still running when the quit
    // comes.
    ASSERT_TRUE(clock.wait_for_pauses(expected.size() + 2));
    program->is_quitting = 1;
    program->stop().request_stop();
    clock.notify_stop();
    login.join();
    EXPECT_EQ(monitors, 0);
    // One poll and one ticket request in all, although the loop went on through several fetches
    // afterwards.
    EXPECT_EQ(requests("/cgi-bin/mmwebwx-bin/login?"), 1u);
    EXPECT_EQ(requests("/cgi-bin/mmwebwx-bin/webwxnewloginpage"), 1u);
    const auto statuses = window.shown().statuses;
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        gbk("登录被拒绝：微信拒绝了这次登录（错误码 "
                            "1203）　微信不允许这个帐号在网页上登录时，再扫码也会被拒绝："
                            "请换一个微信号登录来接收收款通知，或改用微信自己的电脑版客户端。"
                            "也可扫描新的二维码再试一次。")),
              statuses.end());
}

}  // namespace
}  // namespace lanhe

namespace lanhe {
namespace {

// A quit during the greetings' pause ends the start-up there: no login begins in a program
// that ends, and its workers are joined at once.
TEST(StartUp, AQuitDuringTheGreetingsBeginsNoLogin) {
    testing::FakeClock clock;
    testing::FakeWindow window;
    std::atomic<int> logins{0};
    // The login thread is replaced by a counter, so a login that did begin would show as a number
    // and nothing else would run.
    const auto program = testing::offline_program(
        "/nonexistent", clock, {}, {}, {.window = &window, .login_thread = [&] { ++logins; }});
    start_up(*program);
    ASSERT_TRUE(clock.wait_for_pauses(1));
    EXPECT_EQ(clock.pauses().front(), ProgramTimings{}.greeting_pause);
    // No time is let pass on the clock, so the greeting's pause can end only through the stop.
    program->stop().request_stop();
    clock.notify_stop();
    ASSERT_TRUE(test::wait_until([&] { return !program->workers_busy(); }));
    // Read only after the workers have finished; any earlier, a login about to begin could be
    // missed.
    EXPECT_EQ(logins, 0);
}

}  // namespace
}  // namespace lanhe
