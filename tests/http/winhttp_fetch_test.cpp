/*
 * Drives http_fetch_winhttp against local test servers and checks both what it gives back and what
 * the server saw. The usual path is to start a FetchTestServer, fetch one of its pages and read
 * last_request() for the request line and headers. Further results come back through pointers in
 * the options, so a test passes just those it checks. A fetch that fails returns an empty text and
 * puts a numbered message, the one from winhttp_error, into status_text_out.
 */
#include "http/winhttp_fetch.h"

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "http/inet_fetch.h"
#include "text/base64.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using test::FetchTestServer;
using test::LocalServer;

TEST(WinHttpFetch, TheBodyGoesWithItsOwnMethod) {
    FetchTestServer server;
    server.start();
    // Giving a body must not change the verb: both methods are sent as method_verb names them,
    // with the three bytes of "abc" counted in Content-Length.
    for (const int method : {0, 3}) {
        http_fetch_winhttp({}, server.url("/echo"), {.method = method, .body_text = "abc"});
        EXPECT_EQ(server.last_request().request_line,
                  std::string(method_verb(method)) + " /echo HTTP/1.1");
        EXPECT_EQ(server.last_request().header("Content-Length"), "3") << method;
    }
}

TEST(WinHttpFetch, TimeoutsPerPhase) {
    struct Case {
        int timeout_s;
        long connect_ms;
        long idle_s;
    };
    // Zero and negative timeouts both fall back to 30 seconds. The two limits differ in unit: 5
    // becomes 5'000 in connect_ms but stays 5 in idle_s.
    for (const Case c : {Case{0, 30'000, 30}, Case{-1, 30'000, 30}, Case{5, 5'000, 5}}) {
        EXPECT_EQ(winhttp_limits(c.timeout_s).connect_ms, c.connect_ms) << c.timeout_s;
        EXPECT_EQ(winhttp_limits(c.timeout_s).idle_s, c.idle_s) << c.timeout_s;
    }
    const WinHttpFetchOptions omitted;
    EXPECT_EQ(winhttp_limits(omitted.timeout_s).connect_ms, 30'000);
}

TEST(WinHttpFetch, PagesAreDecodedFromTheirDeclaredCharset) {
    FetchTestServer server;
    server.start();
    const Text expected = utf8_to_gbk(std::string(FetchTestServer::PAGE_TEXT));
    struct Case {
        const char* charset;
        bool converted;
    };
    for (const Case c : {Case{"utf-8", true}, Case{"gb2312", false}, Case{"", false},
                         Case{"x-unknown-set", false}}) {
        Bytes body;
        // The returned text is GBK, while body_out holds the bytes of the page. Just the utf-8
        // page needs converting, so there the two differ; with gb2312, an empty charset or an
        // unknown one they must be equal byte for byte.
        const Text page = http_fetch_winhttp(
            {}, server.url(std::string("/page?charset=") + c.charset), {.body_out = &body});
        EXPECT_NE(page.find(expected), Text::npos) << c.charset;
        EXPECT_EQ(page == std::string(body.begin(), body.end()), !c.converted) << c.charset;
    }
}

TEST(WinHttpFetch, RedirectsReportTheirTarget) {
    FetchTestServer server;
    server.start();
    // Starts filled, so that an output the fetch left untouched would show.
    Text location = "old";
    Text status;
    EXPECT_EQ(http_fetch_winhttp(
                  {}, server.url("/redirect"),
                  {.no_redirect = true, .location_out = &location, .status_text_out = &status}),
              "moved");
    EXPECT_EQ(location, "/target");
    EXPECT_EQ(status, "302 Found");

    // A redirect that was followed leaves no target to report: location goes from "/target" back
    // to empty, and the status is that of the last reply.
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/redirect"),
                                 {.location_out = &location, .status_text_out = &status}),
              "target");
    EXPECT_EQ(location, "");
    EXPECT_EQ(status, "200 OK");
}

TEST(WinHttpFetch, ErrorStatusGivesBodyAndStatusText) {
    FetchTestServer server;
    server.start();
    Text status;
    // An error status is still an answer: the caller gets the page and the server's own status
    // line, not a numbered text.
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/missing"), {.status_text_out = &status}),
              "not here");
    EXPECT_EQ(status, "404 Not Found");
}

TEST(WinHttpFetch, AQueryWithoutPathAsksForTheRoot) {
    FetchTestServer server;
    server.start();
    // A query right behind the host is left out of the request, which goes to the root; behind a
    // path, as in the next fetch, it is sent.
    http_fetch_winhttp({}, "http://" + server.host() + "?x=1");
    EXPECT_EQ(server.last_request().request_line, "GET / HTTP/1.1");
    http_fetch_winhttp({}, server.url("/echo?x=1"));
    EXPECT_EQ(server.last_request().request_line, "GET /echo?x=1 HTTP/1.1");
}

TEST(WinHttpFetch, CookiesMergeAndOutputsFill) {
    FetchTestServer server;
    server.start();
    Text cookies = "z=9";
    Text cookies_out;
    Text headers_out;
    Bytes body;
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/cookies"),
                                 {.cookies = &cookies,
                                  .cookies_out = &cookies_out,
                                  .headers_out = &headers_out,
                                  .body_out = &body}),
              "cookies");
    // The cookies of the reply come first and the kept z=9 moves behind them.
    EXPECT_EQ(cookies, "a=1; b=2; z=9");
    EXPECT_EQ(cookies_out, cookies);
    // The line breaks on both sides are part of the search, so headers_out must keep the header
    // lines whole and separated by CRLF.
    EXPECT_NE(headers_out.find("\r\nSet-Cookie: b=2\r\n"), Text::npos);
    EXPECT_EQ(test::text_of(body), "cookies");

    Text many;
    http_fetch_winhttp({}, server.url("/many-cookies"), {.cookies = &many});
    EXPECT_TRUE(many.starts_with("c0=0; c1=1;"));
    EXPECT_TRUE(many.ends_with("; c99=99"));
}

TEST(WinHttpFetch, ServerCredentialsNeedBothParts) {
    FetchTestServer server;
    server.start();
    // A user name without a password sends no Authorization header at all, rather than one with an
    // empty password.
    http_fetch_winhttp({}, server.url("/echo"), {.server_user = "user"});
    EXPECT_FALSE(server.last_request().has_header("Authorization"));
    http_fetch_winhttp({}, server.url("/echo"), {.server_user = "user", .server_password = "pw"});
    const Text encoded = base64_encode(Bytes{'u', 's', 'e', 'r', ':', 'p', 'w'});
    EXPECT_EQ(server.last_request().header("Authorization"), "Basic " + encoded);
}

TEST(WinHttpFetch, FailuresGiveTheirNumberedText) {
    // Read while the server still exists; gone is destroyed at the end of the block, and its port
    // then serves as an address to which sending fails.
    int closed_port;
    {
        LocalServer gone;
        gone.start();
        closed_port = gone.port();
    }
    struct Case {
        std::string url;
        int code;
    };
    // 701 stands for an address the fetch does not take, including one without a scheme, although
    // url_port reads such an address as port 80. 711 means the address was accepted but the
    // request could not be sent.
    for (const Case& c : {Case{"not an address", 701}, Case{"ftp://127.0.0.1/x", 701},
                          Case{"127.0.0.1/no-scheme", 701},
                          Case{"http://127.0.0.1:" + std::to_string(closed_port) + "/", 711}}) {
        Text status;
        // Both are filled beforehand to show that a failed fetch changes neither the kept cookies
        // nor the headers of an earlier reply; just the status is written.
        Text cookies = "a=1";
        Text headers_out = "keep";
        EXPECT_EQ(
            http_fetch_winhttp(
                {}, c.url,
                {.cookies = &cookies, .headers_out = &headers_out, .status_text_out = &status}),
            "")
            << c.url;
        EXPECT_EQ(status, winhttp_error(c.code)) << c.url;
        EXPECT_EQ(headers_out, "keep");
        EXPECT_EQ(cookies, "a=1");
    }
    EXPECT_EQ(winhttp_error(711), utf8_to_gbk(std::string("711 发送请求失败!")));
    EXPECT_EQ(winhttp_error(706), "");
    // Each text has to open with its own code and a space, as "711 " does, so a row whose number
    // and text disagree is caught here.
    for (const WinHttpError& error : WINHTTP_ERRORS)
        EXPECT_TRUE(std::string(error.text).starts_with(std::to_string(error.code) + " "));
}

TEST(WinHttpFetch, ABrokenBodyStillGivesWhatArrived) {
    FetchTestServer server;
    server.start();
    Text status;
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/broken"), {.status_text_out = &status}),
              "0123456789");
    EXPECT_EQ(status, "200 OK");  // the header block came, so it tells the status
}

TEST(WinHttpFetch, ProxyCredentialsReachTheProxy) {
    LocalServer proxy;
    proxy.start();
    // Names under .invalid are reserved and never resolve, so the request can arrive only by way
    // of the proxy. A proxy is sent the full address in the request line, not just the path.
    http_fetch_winhttp({}, "http://target.invalid/x",
                       {.proxy = proxy.host(), .proxy_user = "u", .proxy_password = "pw"});
    EXPECT_EQ(proxy.last_request().request_line, "GET http://target.invalid/x HTTP/1.1");
    EXPECT_EQ(proxy.last_request().header("Proxy-Authorization"),
              "Basic " + base64_encode(Bytes{'u', ':', 'p', 'w'}));
}

TEST(WinHttpFetch, AHeaderLineWithoutNameIsRefused) {
    FetchTestServer server;
    server.start();
    Text status;
    // The bad header line is found before anything is sent, which is why the server counts no
    // request.
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/echo"),
                                 {.headers = "no colon here", .status_text_out = &status}),
              "");
    EXPECT_EQ(status, winhttp_error(710));
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace lanhe
