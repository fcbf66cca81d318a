// Requests given a connection pool keep their connections open between them, through every
// request routine, without changing a byte of what they send.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "http/connection_pool.h"
#include "http/http_settings.h"
#include "http/inet_fetch.h"
#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "http/winhttp_fetch.h"
#include "support/fake_hosts.h"
#include "support/keep_alive_host.h"

namespace lanhe {
namespace {

using test::KeepAliveHost;

// A routine's reply body as text; empty when it failed.
using Fetch = std::function<std::string(const HttpSettings&, const std::string& url, bool post,
                                        CancelToken* cancel)>;

struct Routine {
    const char* name;
    Fetch fetch;
};

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const Routine ROUTINES[] = {
    {"inet",
     [](const HttpSettings& http, const std::string& url, bool post, CancelToken* cancel) {
         return text_of(http_fetch_inet(
             http, url, {.method = post ? 1 : 0, .body_text = "a=1&b=2", .cancel = cancel}));
     }},
    {"object",
     [](const HttpSettings& http, const std::string& url, bool post, CancelToken* cancel) {
         return text_of(http_fetch_object(
             http, url,
             {.method = post ? 1 : 0, .body_text = post ? "a=1&b=2" : "", .cancel = cancel}));
     }},
    {"winhttp",
     [](const HttpSettings& http, const std::string& url, bool post, CancelToken* cancel) {
         return http_fetch_winhttp(
             http, url,
             {.method = post ? 1 : 0, .body_text = post ? "a=1&b=2" : "", .cancel = cancel});
     }},
};

class KeptConnections : public testing::TestWithParam<Routine> {
protected:
    std::string fetch(const std::string& url, bool post, CancelToken* cancel = nullptr) {
        return GetParam().fetch(pooled, url, post, cancel);
    }

    ConnectionPool pool;
    HttpSettings pooled{.connections = &pool};
};

TEST_P(KeptConnections, ASeriesToOneHostTakesOneConnectionAndSendsTheSameBytes) {
    KeepAliveHost host;
    const bool posts[] = {false, true, false, true};
    // The same series without a pool: each request on a connection of its own.
    for (bool post : posts)
        EXPECT_EQ(GetParam().fetch(HttpSettings{}, host.url("/a?x=1"), post, nullptr), "kept");
    ASSERT_EQ(host.connections(), 4);
    for (bool post : posts) EXPECT_EQ(fetch(host.url("/a?x=1"), post), "kept");
    EXPECT_EQ(host.connections(), 5);
    const auto requests = host.requests();
    ASSERT_EQ(requests.size(), 8u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(requests[k + 4], requests[k]) << "request " << k;
}

TEST_P(KeptConnections, AConnectionTheHostClosedIsReplacedWithoutAFailure) {
    KeepAliveHost host(KeepAliveHost::Mode::CloseAfterReply);
    const bool posts[] = {false, true, true, false};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fetch(host.url("/a"), posts[k]), "kept") << "request " << k;
        // The host has let go of the connection before the next request sets out.
        ASSERT_TRUE(host.wait_for_closed(k + 1));
    }
    EXPECT_EQ(host.connections(), 4);
    EXPECT_EQ(host.requests().size(), 4u);
}

TEST_P(KeptConnections, ACancelEndsAPooledRequestAndThePoolServesOnAfterIt) {
    test::SilentHost silent;
    CancelToken token;
    std::string reply = "unset";
    std::thread request([&] { reply = fetch(silent.url(), false, &token); });
    // The request is on its way once the host has its connection (10 s at most, a limit).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (silent.connections() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    token.cancel();
    request.join();
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(reply, "");

    KeepAliveHost host;
    EXPECT_EQ(fetch(host.url("/a"), false), "kept");
    EXPECT_EQ(fetch(host.url("/a"), true), "kept");
    EXPECT_EQ(host.connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Routines, KeptConnections, testing::ValuesIn(ROUTINES),
                         [](const auto& info) { return std::string(info.param.name); });

int count_starting(const std::vector<std::string>& requests, const std::string& start) {
    int count = 0;
    for (const auto& request : requests) count += request.starts_with(start);
    return count;
}

// The host takes a second request on the kept connection and closes it without a reply.
TEST(KeptConnectionBreaks, ARequestWithoutBodyIsSentAgainOnANewConnection) {
    ConnectionPool pool;
    KeepAliveHost host(KeepAliveHost::Mode::DropSecond);
    EXPECT_EQ(text_of(http_fetch_inet({.connections = &pool}, host.url("/a"))), "kept");
    EXPECT_EQ(text_of(http_fetch_inet({.connections = &pool}, host.url("/b"))), "kept");
    EXPECT_EQ(host.connections(), 2);
    EXPECT_EQ(count_starting(host.requests(), "GET /b "), 2);
}

TEST(KeptConnectionBreaks, APostThatMayHaveReachedTheHostIsReportedNotSentTwice) {
    ConnectionPool pool;
    KeepAliveHost host(KeepAliveHost::Mode::DropSecond);
    const HttpSettings http{.connections = &pool};
    EXPECT_EQ(text_of(http_fetch_inet(http, host.url("/a"))), "kept");
    EXPECT_EQ(text_of(http_fetch_inet(http, host.url("/post"), {.method = 1, .body_text = "n=1"})),
              "");
    EXPECT_EQ(count_starting(host.requests(), "POST /post "), 1);
    // The next request finds the broken connection gone and takes a new one.
    EXPECT_EQ(text_of(http_fetch_inet(http, host.url("/c"))), "kept");
    EXPECT_EQ(count_starting(host.requests(), "GET /c "), 1);
}

TEST(KeptConnectionLanes, TheLongPollKeepsAConnectionOfItsOwn) {
    ConnectionPool requests;
    ConnectionPool polls;
    KeepAliveHost host;
    const HttpSettings http{.connections = &requests, .long_poll_connections = &polls};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(text_of(http_fetch_inet(long_poll_settings(http), host.url("/poll"))), "kept");
        EXPECT_EQ(text_of(http_fetch_inet(http, host.url("/sync"), {.method = 1})), "kept");
    }
    EXPECT_EQ(host.connections(), 2);
}

}  // namespace
}  // namespace lanhe
