/*
 * Runs http_fetch_inet against local servers and checks both sides of the exchange: what the
 * server recorded, and what came back as the body and through the cookie and header outputs. Each
 * test starts a server of its own, so counts and last_request() belong to that test alone. The
 * later tests cover the limits, the redirect from HTTPS to HTTP, and the table that turns method
 * numbers into verbs.
 */
#include "http/inet_fetch.h"

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "http/http_settings.h"
#include "support/fake_hosts.h"
#include "support/test_ca.h"

namespace lanhe {
namespace {

using test::FetchTestServer;
using test::LocalServer;
using test::RawReplyHost;
using test::text_of;

// Method 1 is POST. When both bodies are given the bytes win, and the zero byte in front shows
// that the body is sent by its length and not as a C string. The second call leaves the method at
// 0, GET, which drops the text and sends no Content-Length.
TEST(InetFetch, BodyBytesReplaceTheTextAndGetSendsNone) {
    FetchTestServer server;
    server.start();
    http_fetch_inet({}, server.url("/echo"),
                    {.method = 1, .body_text = "text", .body_bytes = Bytes{0, 'b', 0xFF}});
    // The length 3 is needed: built from the pointer alone, the expected string would end at its
    // first byte and be empty.
    EXPECT_EQ(server.last_request().body, std::string("\0b\xFF", 3));
    http_fetch_inet({}, server.url("/echo"), {.body_text = "ignored"});
    EXPECT_EQ(server.last_request().body, "");
    EXPECT_FALSE(server.last_request().has_header("Content-Length"));
}

TEST(InetFetch, ALargePostIsSentWithoutWaitingForContinue) {
    FetchTestServer server;
    server.start();
    const Text body(8'000, 'x');  // libcurl would ask for 100-continue above 1 KiB
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/echo"), {.method = 1, .body_text = body})),
              "ok");
    EXPECT_FALSE(server.last_request().has_header("Expect"));
    EXPECT_EQ(server.last_request().body, body);
}

// Method 2 is HEAD. The empty body is no sign of failure here, so the header block is what proves
// that an answer came.
TEST(InetFetch, HeadGivesHeadersWithoutBody) {
    FetchTestServer server;
    server.start();
    Text headers_out;
    EXPECT_TRUE(http_fetch_inet({}, server.url("/echo"), {.method = 2, .headers_out = &headers_out})
                    .empty());
    EXPECT_EQ(server.last_request().request_line, "HEAD /echo HTTP/1.1");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A pointer to an empty text sends no Cookie header, yet still receives the cookies of the reply.
// The old content of cookies_out is replaced, not added to.
TEST(InetFetch, CookiesGivenButEmptyReceiveTheResponseCookies) {
    FetchTestServer server;
    server.start();
    Text cookies;
    Text cookies_out = "stale";
    Text headers_out;
    const Bytes body = http_fetch_inet(
        {}, server.url("/cookies"),
        {.cookies = &cookies, .cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_EQ(text_of(body), "cookies");
    EXPECT_FALSE(server.last_request().has_header("Cookie"));
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(cookies_out, "a=1; b=2");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(headers_out.find("\r\nSet-Cookie: b=2\r\n"), Text::npos);  // spelling rewritten
    EXPECT_TRUE(headers_out.ends_with("\r\n\r\n"));
}

// The reply's cookies come first and the caller's others follow: a=1 takes the place of a=0, b=2
// is new, and z=9 is kept at the end. With merging on, cookies_out holds the same merged text.
TEST(InetFetch, CookiesMergeIntoTheCallersText) {
    FetchTestServer server;
    server.start();
    Text cookies = "z=9; a=0";
    Text cookies_out;
    http_fetch_inet({}, server.url("/cookies"), {.cookies = &cookies, .cookies_out = &cookies_out});
    EXPECT_EQ(server.last_request().header("Cookie"), "z=9; a=0");
    EXPECT_EQ(cookies, "a=1; b=2; z=9");
    EXPECT_EQ(cookies_out, cookies);

    // With auto_merge off the caller's text stays as it was and cookies_out gets the reply's
    // cookies alone, so z=9 from the first call must be gone from it.
    Text unmerged = "z=9";
    http_fetch_inet({}, server.url("/cookies"),
                    {.cookies = &unmerged, .cookies_out = &cookies_out, .auto_merge = false});
    EXPECT_EQ(unmerged, "z=9");
    EXPECT_EQ(cookies_out, "a=1; b=2");
}

// Without a cookies argument there is nothing to merge with; the text already in cookies_out does
// not count as input.
TEST(InetFetch, CookiesOmittedGiveJustTheResponseCookies) {
    FetchTestServer server;
    server.start();
    Text cookies_out = "old=1";
    http_fetch_inet({}, server.url("/cookies"), {.cookies_out = &cookies_out});
    EXPECT_EQ(cookies_out, "a=1; b=2");
}

// Each Set-Cookie line is about 100 bytes long, so the header block passes 10,000 bytes and a
// short fixed buffer would lose cookies. The attributes are cut off and not acted on: the cookies
// are marked Secure but are still merged over plain HTTP.
TEST(InetFetch, AHundredCookiesAreAllMerged) {
    FetchTestServer server;
    server.start();
    Text cookies;
    Text headers_out;
    http_fetch_inet({}, server.url("/many-cookies"),
                    {.cookies = &cookies, .headers_out = &headers_out});
    EXPECT_GT(headers_out.size(), 5000u);
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += (i ? "; c" : "c") + std::to_string(i) + "=" + std::to_string(i);
    EXPECT_EQ(cookies, expected);
}

// The reply is written out raw because its lines must end in a bare line feed. The cookies are
// still found line by line, and headers_out comes back with each ending rewritten as CR LF.
TEST(InetFetch, HeaderLinesEndedByLineFeedAloneKeepEveryCookie) {
    RawReplyHost server(
        "HTTP/1.1 200 OK\nSet-Cookie: a=1; Path=/\nSet-Cookie: b=2\nContent-Length: 2\n\nok");
    Text cookies;
    Text headers_out;
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url(),
                                      {.cookies = &cookies, .headers_out = &headers_out})),
              "ok");
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(headers_out,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nContent-Length: "
              "2\r\n\r\n");
}

// When a redirect is followed, headers_out describes only the last response, so neither the 302
// nor its Location shows. Switched off, the caller gets the 302 itself with its own body.
TEST(InetFetch, RedirectsAreFollowedUnlessSwitchedOff) {
    FetchTestServer server;
    server.start();
    Text headers_out;
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/redirect"), {.headers_out = &headers_out})),
              "target");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headers_out.find("Location"), Text::npos);

    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/redirect"),
                                      {.headers_out = &headers_out, .no_redirect = true})),
              "moved");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_NE(headers_out.find("\r\nLocation: /target\r\n"), Text::npos);
}

TEST(InetFetch, PostAnsweredBySeeOtherContinuesAsGet) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(
        text_of(http_fetch_inet({}, server.url("/see-other"), {.method = 1, .body_text = "a=1"})),
        "target");
    // Both steps are recorded: requests[0] is the POST, and requests[1] is the follow-up, which
    // must carry neither the method nor the body over.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "GET /target HTTP/1.1");
    EXPECT_EQ(requests[1].body, "");
}

TEST(InetFetch, ErrorStatusStillGivesTheBody) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/missing"))), "not here");
}

TEST(InetFetch, ABrokenBodyGivesWhatArrived) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/broken"))), "0123456789");
}

TEST(InetFetch, NoConnectionLeavesTheOutputsUntouched) {
    int port;
    {
        // The server is started only to learn a port and is gone at the end of this block, so the
        // connection below finds nobody listening.
        LocalServer gone;
        gone.start();
        port = gone.port();
    }
    // The spaces around the equals sign would be lost in a merge, so they show that the text was
    // not even rewritten.
    Text cookies = "a = 1";
    Text cookies_out = "keep";
    Text headers_out = "keep";
    const Bytes body = http_fetch_inet(
        {}, "http://127.0.0.1:" + std::to_string(port) + "/",
        {.cookies = &cookies, .cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(cookies, "a = 1");
    EXPECT_EQ(cookies_out, "keep");
    EXPECT_EQ(headers_out, "keep");
}

// The connect limit is in milliseconds, the idle and total limits in seconds.
TEST(InetLimits, ConnectIdleAndTotalDefaults) {
    EXPECT_EQ(HttpSettings{}.inet_limits.connect_ms, 30'000);
    EXPECT_EQ(HttpSettings{}.inet_limits.idle_s, 60);
    EXPECT_EQ(HttpSettings{}.inet_limits.total_s, 120);
}

// The tickets in the Referer and the cookies would go out in the clear after such a redirect.
TEST(InetTls, ARedirectFromHttpsToHttpIsNotFollowed) {
    FetchTestServer plain;
    plain.start();
    FetchTestServer secure(LocalServer::Scheme::https);
    const std::string target = plain.url("/echo");
    secure.handlers().Get("/to-plain", [target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target);
    });
    secure.start();
    // The CA file is needed for the count below to mean anything: with the certificate refused,
    // the request would end before it ever saw the redirect.
    const HttpSettings trusted{.ca_file = test::TestCa::instance().ca_file()};
    Text cookies = "wxsid=secret";
    EXPECT_TRUE(http_fetch_inet(trusted, secure.url("/to-plain"),
                                {.cookies = &cookies, .headers = "Referer: https://x/?skey=@k"})
                    .empty());
    EXPECT_EQ(plain.request_count(), 0u);
    // Within HTTPS a redirect is followed as before.
    EXPECT_EQ(text_of(http_fetch_inet(trusted, secure.url("/redirect"))), "target");
}

// A server that sends a byte now and then never goes silent; the whole exchange still ends.
TEST(InetLimits, ATricklingServerIsGivenUpAfterTheTotalLimit) {
    // Only the total limit is cut, to 1 s. The idle limit of 60 s cannot end this exchange, since
    // a byte arrives about every 100 ms.
    const HttpSettings one_second_in_all{.ca_file = {}, .inet_limits = {30'000, 60, 1}};
    FetchTestServer server;
    server.handlers().Get("/trickle", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/plain", [&server](std::size_t, httplib::DataSink& sink) {
                // Up to 300 waits of 100 ms make about 30 s before the closing word is sent. A
                // body that ends in it would mean the 1 s limit had not acted. A hold() that
                // returns true ends the loop early.
                for (int i = 0; i < 300 && !server.hold(std::chrono::milliseconds(100)); ++i)
                    if (!sink.write("x", 1)) return false;
                sink.write("end", 3);
                sink.done();
                return true;
            });
    });
    server.start();
    const Bytes body = http_fetch_inet(one_second_in_all, server.url("/trickle"));
    EXPECT_FALSE(text_of(body).ends_with("end"));
}

TEST(InetFetch, MethodTable) {
    const std::vector<std::string> verbs = {"GET",     "POST",   "HEAD",  "PUT",
                                            "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(method_verb(i), verbs[static_cast<std::size_t>(i)]);
    // Numbers on either side of the table, which runs from 0 to 7, fall back to GET.
    EXPECT_STREQ(method_verb(-1), "GET");
    EXPECT_STREQ(method_verb(8), "GET");
}

}  // namespace
}  // namespace lanhe
