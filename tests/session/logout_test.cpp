// Logout, alone and while another thread waits in a held sync check.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "session_fixture.h"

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

// A host whose connections the kernel accepts and nobody ever answers.
class SilentHost {
public:
    SilentHost() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_, 8);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentHost() { ::close(socket_); }
    std::string name() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int port_ = 0;
};

TEST_F(Logout, GivesUpOnAHostThatNeverAnswers) {
    sign_in_on(service.primary());
    const SilentHost silent;
    session.session_host = silent.name();
    const auto asked = std::chrono::steady_clock::now();
    session.logout();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 1900ms);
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
    service.on("/cgi-bin/mmwebwx-bin/webwxgetmsgimg", [&](const httplib::Request&, httplib::Response& response) {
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
            response.set_content(R"(window.synccheck={retcode:"0",selector:"2"})", "text/plain");
        });
        service.on(LOGOUT, [this](const httplib::Request&, httplib::Response& response) {
            logout_seen_at = std::chrono::steady_clock::now();
            response.set_header("Set-Cookie", "after_logout=1");
            response.set_content("", "text/plain");
        });
    }
    void TearDown() override { released = true; }

    std::atomic<int> checks_seen{0};
    std::atomic<bool> released{false};
    std::chrono::steady_clock::time_point logout_seen_at;
};

TEST_F(HeldCheck, LogoutFromAnotherThreadDoesNotWaitForIt) {
    sign_in_on(service.primary());
    auto monitor = std::async(std::launch::async, [this] {
        int flag = 0;
        const bool alive = session.sync_check(flag);
        return std::pair{alive, flag};
    });
    while (checks_seen == 0) {
        std::this_thread::sleep_for(5ms);
    }

    const auto asked = std::chrono::steady_clock::now();
    session.logout();
    EXPECT_LT(logout_seen_at - asked, 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

    // The check that was cut short reads as no reply: alive, nothing new.
    ASSERT_EQ(monitor.wait_for(1s), std::future_status::ready);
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
    while (checks_seen == 0) {
        std::this_thread::sleep_for(5ms);
    }
    const auto asked = std::chrono::steady_clock::now();
    session.logout();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    const int before = calls;
    std::this_thread::sleep_for(50ms);
    stop = true;
    monitor.join();
    EXPECT_GT(calls, before);         // the loop goes on, refused at once
    EXPECT_EQ(checks_seen.load(), 1);  // and nothing more reaches the service
    EXPECT_EQ(service.requests_for(LOGOUT).size(), 1u);
}

}  // namespace
}  // namespace lanhe::testing
