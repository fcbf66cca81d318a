/*
 * Runs http_fetch_object against local servers and checks the status, body, headers and cookies it
 * reports and the request the server recorded. Several tests pin down where this routine differs
 * from http_fetch_inet: it leaves the status line out of the headers, sends a body with GET, and
 * clears its outputs when an exchange fails. A second local server plays the proxy, and one
 * request object is carried through two calls.
 */
#include "http/object_fetch.h"

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "text/base64.h"

namespace lanhe {
namespace {

using test::FetchTestServer;
using test::LocalServer;
using test::text_of;

// A positive time-out sets both limits, so 20 gives 20,000 ms to connect and 20 s idle. Zero, the
// default, gives 15 s for both, -1 gives 60 s and 30 s, and another negative number, here -5,
// counts as zero.
TEST(ObjectFetch, Timeouts) {
    struct Case {
        int timeout_s;
        long connect_ms;
        long idle_s;
    };
    for (const Case c :
         {Case{0, 15'000, 15}, Case{-1, 60'000, 30}, Case{20, 20'000, 20}, Case{-5, 15'000, 15}}) {
        EXPECT_EQ(object_limits(c.timeout_s).connect_ms, c.connect_ms) << c.timeout_s;
        EXPECT_EQ(object_limits(c.timeout_s).idle_s, c.idle_s) << c.timeout_s;
    }
    EXPECT_EQ(ObjectFetchOptions{}.timeout_s, 0);
}

TEST(ObjectFetch, StatusAndBodyOfEveryAnswer) {
    FetchTestServer server;
    server.start();
    struct Case {
        const char* path;
        bool no_redirect;
        int status;
        const char* body;
    };
    for (const Case c :
         {Case{"/missing", false, 404, "not here"}, Case{"/redirect", true, 302, "moved"},
          Case{"/redirect", false, 200, "target"}}) {
        int status = 0;
        Text headers_out;
        const Bytes body = http_fetch_object(
            {}, server.url(c.path),
            {.headers_out = &headers_out, .status_out = &status, .no_redirect = c.no_redirect});
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_EQ(text_of(body), c.body) << c.path;
        // The header text starts at the first header line; the status is told only through
        // status_out.
        EXPECT_FALSE(headers_out.starts_with("HTTP/")) << c.path;
        EXPECT_NE(headers_out.find("Content-Length: "), Text::npos) << c.path;
    }
}

TEST(ObjectFetch, CookiesMergeWithTheCallersText) {
    FetchTestServer server;
    server.start();
    Text cookies = "a=0; z=9";
    Text cookies_out;
    Text headers_out;
    http_fetch_object(
        {}, server.url("/cookies"),
        {.cookies = &cookies, .cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_EQ(cookies, "a=1; b=2; z=9");
    EXPECT_EQ(cookies_out, cookies);
    EXPECT_NE(headers_out.find("Set-Cookie: b=2"), Text::npos);
}

// The bytes replace the text, and the zero at their end must arrive too, hence the explicit length
// 2. A GET keeps its body here: the four letters of the text are announced by Content-Length: 4.
TEST(ObjectFetch, BodyBytesGoInsteadOfTheText) {
    FetchTestServer server;
    server.start();
    http_fetch_object({}, server.url("/echo"),
                      {.method = 1, .body_text = "text", .body_bytes = Bytes{'b', 0}});
    EXPECT_EQ(server.last_request().body, std::string("b\0", 2));
    http_fetch_object({}, server.url("/echo"), {.method = 3, .body_text = "text"});
    EXPECT_EQ(server.last_request().request_line.substr(0, 4), "PUT ");
    EXPECT_EQ(server.last_request().body, "text");
    http_fetch_object({}, server.url("/echo"), {.body_text = "text"});
    EXPECT_EQ(server.last_request().request_line, "GET /echo HTTP/1.1");
    EXPECT_EQ(server.last_request().header("Content-Length"), "4");
}

// The credentials are sent only when a proxy is named and proxy_auth is 1. Naming the proxy with
// proxy_auth 2 sends none, and neither does a direct request, although user and password are
// passed each time.
TEST(ObjectFetch, ProxyCredentialsGoOnlyToANamedProxy) {
    FetchTestServer target;
    target.start();
    LocalServer proxy;  // records what a proxy would receive
    proxy.start();
    const Text expected = "Basic " + base64_encode(Bytes{'u', ':', 'p', 'w'});
    struct Case {
        bool through_proxy;
        int proxy_auth;
        bool sent;
    };
    for (const Case c : {Case{true, 1, true}, Case{true, 2, false}, Case{false, 1, false}}) {
        http_fetch_object({}, target.url("/echo"),
                          {.proxy = c.through_proxy ? proxy.host() : "",
                           .proxy_user = "u",
                           .proxy_password = "pw",
                           .proxy_auth = c.proxy_auth});
        // The request is looked up at the server that received it; the proxy answers by itself and
        // passes nothing on to the target.
        const auto& received = c.through_proxy ? proxy : target;
        EXPECT_EQ(received.last_request().header("Proxy-Authorization"), c.sent ? expected : "")
            << c.through_proxy << c.proxy_auth;
    }
    // The last case went direct, so this is the proxy's request from the second case. A proxy is
    // given the full address in the request line, not just the path.
    EXPECT_EQ(proxy.last_request().request_line, "GET " + target.url("/echo") + " HTTP/1.1");
    EXPECT_FALSE(target.last_request().has_header("Proxy-Authorization"));
}

// The second call must not show anything left from the first: the status turns from 404 to 200 and
// the body is the new one.
TEST(ObjectFetch, ACallersRequestObjectServesSeveralCalls) {
    FetchTestServer server;
    server.start();
    RequestObject object;
    ASSERT_TRUE(object.valid());
    int status = 0;
    EXPECT_EQ(text_of(http_fetch_object({}, server.url("/missing"),
                                        {.status_out = &status, .request_object = &object})),
              "not here");
    EXPECT_EQ(text_of(http_fetch_object({}, server.url("/echo"),
                                        {.status_out = &status, .request_object = &object})),
              "ok");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST(ObjectFetch, AFailedExchangeGivesEmptyResults) {
    int closed_port;
    {
        LocalServer gone;
        gone.start();
        closed_port = gone.port();
    }
    // The outputs start with values no failure would give, so 0 and the empty text prove that the
    // routine cleared them.
    int status = 7;
    Text headers_out = "old";
    Text cookies = "a = 1";
    const Bytes body = http_fetch_object(
        {}, "http://127.0.0.1:" + std::to_string(closed_port) + "/",
        {.cookies = &cookies, .headers_out = &headers_out, .status_out = &status});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headers_out, "");
    EXPECT_EQ(cookies, "a=1");  // merged with nothing: only the spaces go
}

}  // namespace
}  // namespace lanhe
