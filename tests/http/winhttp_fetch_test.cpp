#include "http/winhttp_fetch.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "http/inet_fetch.h"
#include "http/request_abort.h"
#include "support/test_ca.h"
#include "text/base64.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using test::FetchTestServer;
using test::LocalServer;

const std::string AGENT =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string ACCEPT = "Accept: text/html, application/xhtml+xml, */*";
const std::string ENCODING = "Accept-Encoding: gbk, GB2312";
const std::string LANGUAGE = "Accept-Language: zh-cn";
const std::string FORM = "Content-Type: application/x-www-form-urlencoded";
const std::string CACHE = "Cache-Control: no-cache";

struct HeaderCase {
    const char* name;
    int method;
    const char* body;
    const char* headers;
    const char* cookies;  // null: omitted
    std::vector<std::string> lines;  // without Host
};

class WinHttpHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(WinHttpHeaders, ReachTheServerExactly) {
    const HeaderCase& c = GetParam();
    FetchTestServer server;
    server.start();
    Text cookies = c.cookies ? c.cookies : "";
    http_fetch_winhttp(server.url("/echo"), {.method = c.method,
                                             .body_text = c.body,
                                             .cookies = c.cookies ? &cookies : nullptr,
                                             .headers = c.headers});
    EXPECT_EQ(test::lines_without_host(server.last_request()), c.lines);
    EXPECT_EQ(server.last_request().body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, WinHttpHeaders,
    testing::Values(
        HeaderCase{"get_default", 0, "", "", nullptr, {AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE}},
        HeaderCase{"post_default", 1, "a=1", "", nullptr,
                   {AGENT, ACCEPT, ENCODING, LANGUAGE, FORM, CACHE, "Content-Length: 3"}},
        HeaderCase{"post_without_body", 1, "", "", "",
                   {AGENT, ACCEPT, ENCODING, LANGUAGE, FORM, CACHE, "Content-Length: 0"}},
        HeaderCase{"method_out_of_table", 9, "", "", nullptr,
                   {AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE}},
        HeaderCase{"agent_tested_without_case", 0, "", "user-agent: x", nullptr,
                   {"user-agent: x", ACCEPT, ENCODING, LANGUAGE, CACHE}},
        // The default type is added, since that test keeps to letter case, and then
        // replaces the caller's line of the same name.
        HeaderCase{"content_type_tested_with_case", 1, "", "content-type: text/plain", nullptr,
                   {FORM, AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE, "Content-Length: 0"}},
        HeaderCase{"cookies_last", 0, "", "X-A: 1\r\n", "a=1; b=2",
                   {"X-A: 1", AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE, "Cookie: a=1; b=2"}},
        HeaderCase{"cookies_given_but_empty", 0, "", "", "",
                   {AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE}},
        HeaderCase{"later_value_replaces", 0, "", "X-A: 1\r\nx-a: 2", nullptr,
                   {"x-a: 2", AGENT, ACCEPT, ENCODING, LANGUAGE, CACHE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinHttpFetch, TheBodyGoesWithItsOwnMethod) {
    FetchTestServer server;
    server.start();
    for (const int method : {0, 3}) {
        http_fetch_winhttp(server.url("/echo"), {.method = method, .body_text = "abc"});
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
        const Text page =
            http_fetch_winhttp(server.url(std::string("/page?charset=") + c.charset), {.body_out = &body});
        EXPECT_NE(page.find(expected), Text::npos) << c.charset;
        EXPECT_EQ(page == std::string(body.begin(), body.end()), !c.converted) << c.charset;
    }
}

TEST(WinHttpFetch, RedirectsReportTheirTarget) {
    FetchTestServer server;
    server.start();
    Text location = "old";
    Text status;
    EXPECT_EQ(http_fetch_winhttp(server.url("/redirect"), {.no_redirect = true,
                                                           .location_out = &location,
                                                           .status_text_out = &status}),
              "moved");
    EXPECT_EQ(location, "/target");
    EXPECT_EQ(status, "302 Found");

    EXPECT_EQ(http_fetch_winhttp(server.url("/redirect"), {.location_out = &location,
                                                           .status_text_out = &status}),
              "target");
    EXPECT_EQ(location, "");
    EXPECT_EQ(status, "200 OK");
}

TEST(WinHttpFetch, ErrorStatusGivesBodyAndStatusText) {
    FetchTestServer server;
    server.start();
    Text status;
    EXPECT_EQ(http_fetch_winhttp(server.url("/missing"), {.status_text_out = &status}), "not here");
    EXPECT_EQ(status, "404 Not Found");
}

TEST(WinHttpFetch, AQueryWithoutPathAsksForTheRoot) {
    FetchTestServer server;
    server.start();
    http_fetch_winhttp("http://" + server.host() + "?x=1");
    EXPECT_EQ(server.last_request().request_line, "GET / HTTP/1.1");
    http_fetch_winhttp(server.url("/echo?x=1"));
    EXPECT_EQ(server.last_request().request_line, "GET /echo?x=1 HTTP/1.1");
}

TEST(WinHttpFetch, CookiesMergeAndOutputsFill) {
    FetchTestServer server;
    server.start();
    Text cookies = "z=9";
    Text cookies_out;
    Text headers_out;
    Bytes body;
    EXPECT_EQ(http_fetch_winhttp(server.url("/cookies"), {.cookies = &cookies,
                                                          .cookies_out = &cookies_out,
                                                          .headers_out = &headers_out,
                                                          .body_out = &body}),
              "cookies");
    EXPECT_EQ(cookies, "a=1; b=2; z=9");
    EXPECT_EQ(cookies_out, cookies);
    EXPECT_NE(headers_out.find("\r\nSet-Cookie: b=2\r\n"), Text::npos);
    EXPECT_EQ(test::text_of(body), "cookies");

    Text many;
    http_fetch_winhttp(server.url("/many-cookies"), {.cookies = &many});
    EXPECT_TRUE(many.starts_with("c0=0; c1=1;"));
    EXPECT_TRUE(many.ends_with("; c99=99"));
}

TEST(WinHttpFetch, ServerCredentialsNeedBothParts) {
    FetchTestServer server;
    server.start();
    http_fetch_winhttp(server.url("/echo"), {.server_user = "user"});
    EXPECT_FALSE(server.last_request().has_header("Authorization"));
    http_fetch_winhttp(server.url("/echo"), {.server_user = "user", .server_password = "pw"});
    const Text encoded = base64_encode(Bytes{'u', 's', 'e', 'r', ':', 'p', 'w'});
    EXPECT_EQ(server.last_request().header("Authorization"), "Basic " + encoded);
}

TEST(WinHttpFetch, FailuresGiveTheirNumberedText) {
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
    for (const Case& c : {Case{"not an address", 701}, Case{"ftp://127.0.0.1/x", 701},
                          Case{"127.0.0.1/no-scheme", 701},
                          Case{"http://127.0.0.1:" + std::to_string(closed_port) + "/", 711}}) {
        Text status;
        Text cookies = "a=1";
        Text headers_out = "keep";
        EXPECT_EQ(http_fetch_winhttp(c.url, {.cookies = &cookies,
                                             .headers_out = &headers_out,
                                             .status_text_out = &status}),
                  "")
            << c.url;
        EXPECT_EQ(status, winhttp_error(c.code)) << c.url;
        EXPECT_EQ(headers_out, "keep");
        EXPECT_EQ(cookies, "a=1");
    }
    EXPECT_EQ(winhttp_error(711), utf8_to_gbk(std::string("711 发送请求失败!")));
    EXPECT_EQ(winhttp_error(706), "");
    for (const WinHttpError& error : WINHTTP_ERRORS)
        EXPECT_TRUE(std::string(error.text).starts_with(std::to_string(error.code) + " "));
}

TEST(WinHttpFetch, ABrokenBodyStillGivesWhatArrived) {
    FetchTestServer server;
    server.start();
    Text status;
    EXPECT_EQ(http_fetch_winhttp(server.url("/broken"), {.status_text_out = &status}), "0123456789");
    EXPECT_EQ(status, "200 OK");  // the header block came, so it tells the status
}

TEST(WinHttpFetch, ProxyCredentialsReachTheProxy) {
    LocalServer proxy;
    proxy.start();
    http_fetch_winhttp("http://target.invalid/x",
                       {.proxy = proxy.host(), .proxy_user = "u", .proxy_password = "pw"});
    EXPECT_EQ(proxy.last_request().request_line, "GET http://target.invalid/x HTTP/1.1");
    EXPECT_EQ(proxy.last_request().header("Proxy-Authorization"),
              "Basic " + base64_encode(Bytes{'u', ':', 'p', 'w'}));
}

TEST(WinHttpFetch, AHeaderLineWithoutNameIsRefused) {
    FetchTestServer server;
    server.start();
    Text status;
    EXPECT_EQ(http_fetch_winhttp(server.url("/echo"), {.headers = "no colon here",
                                                       .status_text_out = &status}),
              "");
    EXPECT_EQ(status, winhttp_error(710));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(WinHttpFetch, ASilentServerRunsIntoTheTimeout) {
    FetchTestServer server;
    server.start();
    Text status;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http_fetch_winhttp(server.url("/hold"), {.timeout_s = 1, .status_text_out = &status}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(status, winhttp_error(712));
}

TEST(WinHttpFetch, CancelEndsTheRequestAsUnanswered) {
    FetchTestServer server;
    server.start();
    CancelToken token;
    std::thread canceller([&] {
        server.wait_for_requests(1, 5s);
        token.cancel();
    });
    Text status;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http_fetch_winhttp(server.url("/hold"), {.status_text_out = &status, .cancel = &token}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    canceller.join();
    EXPECT_EQ(status, winhttp_error(712));
}

class WinHttpTls : public testing::Test {
protected:
    void TearDown() override { set_ca_file(""); }
};

TEST_F(WinHttpTls, AnUntrustedCertificateIsASendFailure) {
    FetchTestServer server(LocalServer::Scheme::https);
    server.start();
    Text status;
    EXPECT_EQ(http_fetch_winhttp(server.url("/echo"), {.status_text_out = &status}), "");
    EXPECT_EQ(status, winhttp_error(711));
    set_ca_file(test::TestCa::instance().ca_file());
    EXPECT_EQ(http_fetch_winhttp(server.url("/echo"), {.status_text_out = &status}), "ok");
    EXPECT_EQ(status, "200 OK");
}

}  // namespace
}  // namespace lanhe
