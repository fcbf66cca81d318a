// Logout, alone and while another thread waits in a held sync check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "session_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_hosts.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;

const std::string LOGOUT = "/cgi-bin/mmwebwx-bin/webwxlogout";
const std::string CHECK = "/cgi-bin/mmwebwx-bin/synccheck";

using Logout = SessionTest;

TEST_F(Logout, SendsTheTicketsUnescaped) {
    sign_in_on(service.primary());
    service.answer(LOGOUT, "", {"wxsid=deleted; Path=/"});
    session.logout();

    const SeenRequest seen = only_request(LOGOUT);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.host, service.primary());
    EXPECT_EQ(seen.query, "redirect=1&type=0&skey=@crypt_ab12");
    EXPECT_EQ(seen.body, "sid=Sid+/=x&uin=2147483648");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.header("Cookie"), "wxuin=2147483648; wxsid=abc");
    EXPECT_EQ(session.cookie_text, "wxuin=2147483648");
}

TEST_F(Logout, BeforeLoginStillSendsItsRequest) {
    session.session_host = service.primary();
    service.answer(LOGOUT, "");
    session.logout();
    const SeenRequest seen = only_request(LOGOUT);
    EXPECT_EQ(seen.query, "redirect=1&type=0&skey=");
    EXPECT_EQ(seen.body, "sid=&uin=");
}

TEST_F(Logout, AfterwardsTheSessionSendsNothing) {
    sign_in_on(service.primary());
    service.answer(LOGOUT, "");
    session.logout();
    const std::size_t sent = service.requests().size();

    int flag = 1;
    EXPECT_TRUE(session.sync_check(flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(session.last_sync_check_replied());
    std::vector<SyncMessage> messages(1);
    EXPECT_TRUE(session.sync_messages(messages));
    EXPECT_TRUE(messages.empty());
    Text cookies;
    Bytes avatar;
    EXPECT_EQ(session.poll_login("u", cookies, avatar), LOGIN_NO_CODE);
    session.logout();
    EXPECT_EQ(service.requests().size(), sent);
}

// A session whose logout limit runs on a clock the test moves.
class LogoutLimit : public ::testing::Test {
protected:
    LocalService service;
    FakeClock clock;
    WxSession session{service.hosts(), service.http(), clock, {}, LOGOUT_TIME_LIMIT};
};

TEST_F(LogoutLimit, GivesUpOnAHostThatNeverAnswersWhenTheLimitIsReached) {
    const test::SilentHost silent;
    session.session_host = silent.host();
    auto logout = std::async(std::launch::async, [this] { session.logout(); });
    ASSERT_TRUE(clock.wait_for_pauses(1));
    EXPECT_EQ(clock.pauses().front(), LOGOUT_TIME_LIMIT);

    clock.advance(LOGOUT_TIME_LIMIT - 1ms);
    EXPECT_EQ(logout.wait_for(0ms), std::future_status::timeout);  // still waiting for the host
    clock.advance(1ms);
    EXPECT_EQ(logout.wait_for(30s), std::future_status::ready);
}

// A sync that brings many picture messages whose pictures come slowly: the user quits in the
// middle, and neither the quit nor the sync waits for the pictures still to come.
TEST_F(Logout, DoesNotWaitBehindTheRowOfPicturesOfASync) {
    sign_in_on(service.primary());
    std::string list;
    for (int i = 0; i < 20; ++i)
        list += std::string(i ? "," : "") + R"({"MsgId":")" + std::to_string(i) +
                R"(","MsgType":3,"Content":"&lt;img length=\"1\""})";
    service.answer("/cgi-bin/mmwebwx-bin/webwxsync", R"({"AddMsgList":[)" + list + "]}");
    std::atomic<int> pictures_asked{0};
    std::atomic<bool> released{false};
    service.on("/cgi-bin/mmwebwx-bin/webwxgetmsgimg",
               [&](const httplib::Request&, httplib::Response& response) {
                   pictures_asked.fetch_add(1);
                   for (int i = 0; i < 300 && !released; ++i) std::this_thread::sleep_for(10ms);
                   response.set_content("JPEG", "image/jpeg");
               });
    auto monitor = std::async(std::launch::async, [this] {
        std::vector<SyncMessage> messages;
        session.sync_messages(messages);
        return messages.size();
    });
    while (pictures_asked == 0) std::this_thread::sleep_for(5ms);

    const auto asked = std::chrono::steady_clock::now();
    session.logout();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    ASSERT_EQ(monitor.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(monitor.get(), 20u);  // the messages still come, without their pictures
    EXPECT_EQ(pictures_asked.load(), 1);
    released = true;
}

// The service holds the sync check open until the test ends, as it does for about 25 s.
class HeldCheck : public SessionTest {
protected:
    void SetUp() override {
        service.on(CHECK, [this](const httplib::Request&, httplib::Response& response) {
            checks_seen.fetch_add(1);
            for (int i = 0; i < 1000 && !released; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            checks_answered.fetch_add(1);
            response.set_content(R"(window.synccheck={retcode:"0",selector:"2"})", "text/plain");
        });
        service.on(LOGOUT, [this](const httplib::Request&, httplib::Response& response) {
            answered_before_logout = checks_answered.load();
            response.set_header("Set-Cookie", "after_logout=1");
            response.set_content("", "text/plain");
        });
    }
    void TearDown() override { released = true; }

    std::atomic<int> checks_seen{0};
    std::atomic<int> checks_answered{0};
    std::atomic<bool> released{false};
    // Checks the service had answered when the logout reached it: none, unless the logout
    // waited for the held check to end.
    std::atomic<int> answered_before_logout{-1};
};

TEST_F(HeldCheck, LogoutFromAnotherThreadDoesNotWaitForIt) {
    sign_in_on(service.primary());
    auto monitor = std::async(std::launch::async, [this] {
        int flag = 0;
        const bool alive = session.sync_check(flag);
        return std::pair{alive, flag};
    });
    ASSERT_TRUE(test::wait_until([this] { return checks_seen > 0; }));

    session.logout();
    EXPECT_EQ(answered_before_logout.load(), 0);

    // The check that was cut short reads as no reply: alive, nothing new.
    ASSERT_EQ(monitor.wait_for(30s), std::future_status::ready);
    const auto [alive, flag] = monitor.get();
    EXPECT_TRUE(alive);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(session.last_sync_check_replied());
    EXPECT_EQ(session.cookie_text, "after_logout=1; wxuin=2147483648; wxsid=abc");
}

TEST_F(HeldCheck, ChecksThatComeDuringLogoutAreRefusedAtOnce) {
    sign_in_on(service.primary());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread monitor([&] {
        while (!stop) {
            int flag = 0;
            session.sync_check(flag);
            calls.fetch_add(1);
        }
    });
    ASSERT_TRUE(test::wait_until([this] { return checks_seen > 0; }));
    session.logout();
    EXPECT_EQ(answered_before_logout.load(), 0);
    const int before = calls;
    EXPECT_TRUE(test::wait_until([&] { return calls > before + 1; }));
    stop = true;
    monitor.join();
    EXPECT_GT(calls, before);          // the loop goes on, refused at once
    EXPECT_EQ(checks_seen.load(), 1);  // and nothing more reaches the service
    EXPECT_EQ(service.requests_for(LOGOUT).size(), 1u);
}

}  // namespace
}  // namespace lanhe::testing
