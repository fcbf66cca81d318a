#include "login_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "http/http_settings.h"
#include "offline_program.h"
#include "program.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/local_server.h"
#include "support/test_ca.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

// A port where a host should be, that takes every connection and drops it at once: a
// network on which no request gets an answer. Counts the connections.
class DeadHost {
public:
    DeadHost()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 64);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                ++connections_;
                ::close(client);
            }
        });
    }
    ~DeadHost()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    Text host() const { return "127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST(LoginLoopTiming, PausesDoubleFromOneSecondUpToThirtyAndEndWithAnAnswer)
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
        pause = next_poll_pause(ProgramTimings{}, pause, step.answered);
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
    DeadHost dead;
    ServiceHosts hosts;
    hosts.login = dead.host();
    hosts.qr = dead.host();
    testing::FakeClock clock;
    ProgramTimings timings;
    timings.poll_retry_first = 50ms;
    timings.poll_retry_max = 200ms;
    const auto program = testing::offline_program("/nonexistent", clock, timings);
    program->session = std::make_unique<WxSession>(hosts, HttpSettings{}, clock);
    program->login_uuid = "uuid";
    testing::FakeWindow window;
    program->window = &window;

    std::thread login([&] { login_loop(*program); });
    // Each poll without an answer is followed by a pause, doubling up to the longest.
    const std::vector<std::chrono::milliseconds> expected = {50ms, 100ms, 200ms, 200ms};
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ASSERT_TRUE(clock.wait_for_pauses(n));
        EXPECT_EQ(clock.pauses()[n - 1], expected[n - 1]);
        EXPECT_EQ(dead.connections(), static_cast<int>(n));  // no poll during a pause
        clock.advance(clock.pauses()[n - 1]);
    }
    ASSERT_TRUE(clock.wait_for_pauses(expected.size() + 1));
    // Quitting ends the pause at once, and the loop with it.
    program->is_quitting = 1;
    program->stop.request_stop();
    clock.notify_stop();
    login.join();
    EXPECT_TRUE(program->login_finished);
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
    ServiceHosts hosts;
    hosts.login = service.host();
    testing::FakeClock clock;
    ProgramTimings timings;
    timings.poll_retry_first = 50ms;
    timings.poll_retry_max = 200ms;
    const auto program = testing::offline_program("/nonexistent", clock, timings);
    program->session = std::make_unique<WxSession>(
        hosts, HttpSettings{test::TestCa::instance().ca_file(), INET_LIMITS}, clock);
    program->login_uuid = "uuid";
    testing::FakeWindow window;
    program->window = &window;
    int monitors = 0;
    program->start_monitor_thread = [&] { ++monitors; };

    const auto polls = [&] {
        std::size_t count = 0;
        for (const test::ReceivedRequest& request : service.requests()) {
            count += request.target.rfind("/cgi-bin/mmwebwx-bin/login?", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    std::thread login([&] { login_loop(*program); });
    const std::vector<std::chrono::milliseconds> expected = {50ms, 100ms, 200ms};
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        ASSERT_TRUE(clock.wait_for_pauses(n));
        EXPECT_EQ(clock.pauses()[n - 1], expected[n - 1]);
        EXPECT_EQ(polls(), n);
        clock.advance(clock.pauses()[n - 1]);
    }
    ASSERT_TRUE(clock.wait_for_pauses(expected.size() + 1));
    program->is_quitting = 1;
    program->stop.request_stop();
    clock.notify_stop();
    login.join();
    EXPECT_EQ(monitors, 0);
}

}  // namespace
}  // namespace lanhe
