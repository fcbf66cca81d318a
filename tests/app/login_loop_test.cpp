#include "login_loop.h"


#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "http/http_settings.h"
#include "program_state.h"
#include "support/fake_hosts.h"
#include "support/fake_window.h"
#include "support/local_server.h"
#include "support/test_ca.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

class LoginLoopTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals.timings.poll_retry_first = 1000ms;
        globals.timings.poll_retry_max = 30000ms;
    }
    void TearDown() override { globals.timings = ProgramTimings{}; }
};

TEST_F(LoginLoopTimingTest, PausesDoubleFromOneSecondUpToThirtyAndEndWithAnAnswer)
{
    struct Step {
        bool answered;
        std::chrono::milliseconds pause;
    };
    const Step steps[] = {
        {true, 0ms},      {false, 1000ms},  {false, 2000ms},  {false, 4000ms},
        {false, 8000ms},  {false, 16000ms}, {false, 30000ms}, {false, 30000ms},
        {true, 0ms},      {true, 0ms},      {false, 1000ms},  {true, 0ms},
    };
    auto pause = 0ms;
    for (const Step& step : steps) {
        pause = next_poll_pause(pause, step.answered);
        EXPECT_EQ(pause, step.pause);
    }
}

TEST(ProgramTimings, GreetingPauseIsFourSecondsUnlessTheEnvironmentShortensIt)
{
    EXPECT_EQ(ProgramTimings{}.greeting_pause, 4000ms);
    EXPECT_EQ(ProgramTimings{}.poll_retry_first, 1000ms);
    EXPECT_EQ(ProgramTimings{}.poll_retry_max, 30000ms);
    struct Case {
        const char* value;  // null: not set
        std::chrono::milliseconds pause;
    };
    const Case cases[] = {
        {nullptr, 4000ms}, {"0", 0ms}, {"250", 250ms}, {"", 4000ms},
        {"-5", 4000ms},    {"12x", 4000ms}, {"99999999999999999999", 4000ms},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            ::unsetenv("LANHE_GREETING_PAUSE_MS");
        } else {
            ::setenv("LANHE_GREETING_PAUSE_MS", c.value, 1);
        }
        EXPECT_EQ(timings_from_environment().greeting_pause, c.pause)
            << (c.value != nullptr ? c.value : "unset");
    }
    ::unsetenv("LANHE_GREETING_PAUSE_MS");
}

TEST(LoginLoop, WaitsBetweenPollsThatGetNoAnswer)
{
    test::ResettingHost dead;  // a network on which no request gets an answer
    ServiceHosts hosts;
    hosts.login = dead.host();
    hosts.qr = dead.host();
    globals.session = std::make_unique<WxSession>(hosts);
    globals.login_uuid = "uuid";
    testing::FakeWindow window;
    globals.window = &window;
    globals.timings.poll_retry_first = 50ms;
    globals.timings.poll_retry_max = 200ms;

    std::thread login(login_loop);
    std::this_thread::sleep_for(1000ms);
    globals.is_quitting = 1;
    login.join();

    // 50 + 100 + 200 + 200 + ... ms: about seven polls in a second, not hundreds.
    EXPECT_GE(dead.connections(), 3);
    EXPECT_LE(dead.connections(), 10);
    EXPECT_TRUE(globals.login_finished);

    globals.is_quitting = 0;
    globals.login_finished = false;
    globals.window = nullptr;
    globals.timings = ProgramTimings{};
    globals.session.reset();
}

// The service confirms the login at every poll, but refuses its ticket at once, as it does
// for an account barred from web sign-in.
TEST(LoginLoop, WaitsBetweenConfirmedLoginsWhoseTicketIsRefused)
{
    test::LocalServer service(test::LocalServer::Scheme::https);
    service.handlers().Get("/cgi-bin/mmwebwx-bin/login", [&](const httplib::Request&,
                                                             httplib::Response& response) {
        response.set_content("window.code=200;\nwindow.redirect_uri=\"" +
                                 service.url("/cgi-bin/mmwebwx-bin/webwxnewloginpage") +
                                 "?ticket=t&uuid=uuid&lang=zh_CN&scan=1\";",
                             "text/javascript");
    });
    service.handlers().Get("/cgi-bin/mmwebwx-bin/webwxnewloginpage",
                           [](const httplib::Request&, httplib::Response& response) {
                               response.set_content("<error><ret>1203</ret></error>", "text/plain");
                           });
    service.start();
    set_ca_file(test::TestCa::instance().ca_file());
    ServiceHosts hosts;
    hosts.login = service.host();
    globals.session = std::make_unique<WxSession>(hosts, [](const Text&) {});
    globals.login_uuid = "uuid";
    testing::FakeWindow window;
    globals.window = &window;
    globals.timings.poll_retry_first = 50ms;
    globals.timings.poll_retry_max = 200ms;
    int monitors = 0;
    globals.start_monitor_thread = [&] { ++monitors; };

    std::thread login(login_loop);
    std::this_thread::sleep_for(1000ms);
    globals.is_quitting = 1;
    login.join();

    std::size_t polls = 0;
    for (const test::ReceivedRequest& request : service.requests()) {
        polls += request.target.rfind("/cgi-bin/mmwebwx-bin/login?", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(polls, 3u);
    EXPECT_LE(polls, 10u);
    EXPECT_EQ(monitors, 0);

    set_ca_file("");
    globals.start_monitor_thread = nullptr;
    globals.is_quitting = 0;
    globals.login_finished = false;
    globals.window = nullptr;
    globals.timings = ProgramTimings{};
    globals.session.reset();
}

}  // namespace
}  // namespace lanhe
