#include "http/inet_fetch.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "http/http_settings.h"
#include "http/request_abort.h"
#include "support/test_ca.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using test::FetchTestServer;
using test::LocalServer;
using test::text_of;

struct HeaderCase {
    const char* name;
    int method;
    const char* headers;
    const char* cookies;  // null: omitted
    const char* verb;
    std::vector<std::string> lines;  // without Host; "{url}" stands for the address
};

class InetHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(InetHeaders, ReachTheServerExactly) {
    const HeaderCase& c = GetParam();
    FetchTestServer server;
    server.start();
    const std::string url = server.url("/echo?x=1");
    Text cookies = c.cookies ? c.cookies : "";
    http_fetch_inet(url, {.method = c.method,
                          .body_text = "k=v",
                          .cookies = c.cookies ? &cookies : nullptr,
                          .headers = c.headers});
    const auto request = server.last_request();
    EXPECT_EQ(request.request_line, std::string(c.verb) + " /echo?x=1 HTTP/1.1");
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
        if (const auto at = line.find("{url}"); at != std::string::npos) line.replace(at, 5, url);
        expected.push_back(line);
    }
    EXPECT_EQ(test::lines_without_host(request), expected);
    EXPECT_EQ(request.header_names().front(), "Host");
}

const std::string AGENT = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

INSTANTIATE_TEST_SUITE_P(
    Blocks, InetHeaders,
    testing::Values(
        HeaderCase{"get_default", 0, "", nullptr, "GET",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}},
        HeaderCase{"post_default", 1, "", nullptr, "POST",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
                    "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"}},
        HeaderCase{"post_cookies", 1, "", "a=1; b=2", "POST",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
                    "Content-Type: application/x-www-form-urlencoded", "Cookie: a=1; b=2",
                    "Content-Length: 3"}},
        HeaderCase{"method_out_of_table", 9, "", nullptr, "GET",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}},
        HeaderCase{"accept_tested_with_case", 0, "accept: text/html", nullptr, "GET",
                   {AGENT, "accept: text/html", "Accept: */*", "Referer: {url}",
                    "Accept-Language: zh-cn"}},
        HeaderCase{"caller_agent_and_trailing_break", 0, "user-agent: x\r\n", nullptr, "GET",
                   {"user-agent: x", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}},
        HeaderCase{"caller_lines_first", 1, "Referer: r\r\nContent-Type: text/plain", "", "POST",
                   {AGENT, "Referer: r", "Content-Type: text/plain", "Accept: */*",
                    "Accept-Language: zh-cn", "Content-Length: 3"}},
        HeaderCase{"cookie_text_with_its_name", 0, "", "Cookie: s=1", "GET",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
                    "Cookie: s=1"}},
        HeaderCase{"put_has_no_default_type", 3, "", nullptr, "PUT",
                   {AGENT, "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
                    "Content-Length: 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InetFetch, BodyBytesReplaceTheTextAndGetSendsNone) {
    FetchTestServer server;
    server.start();
    http_fetch_inet(server.url("/echo"),
                    {.method = 1, .body_text = "text", .body_bytes = Bytes{0, 'b', 0xFF}});
    EXPECT_EQ(server.last_request().body, std::string("\0b\xFF", 3));
    http_fetch_inet(server.url("/echo"), {.body_text = "ignored"});
    EXPECT_EQ(server.last_request().body, "");
    EXPECT_FALSE(server.last_request().has_header("Content-Length"));
}

TEST(InetFetch, ALargePostIsSentWithoutWaitingForContinue) {
    FetchTestServer server;
    server.start();
    const Text body(8'000, 'x');  // libcurl would ask for 100-continue above 1 KiB
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/echo"), {.method = 1, .body_text = body})), "ok");
    EXPECT_FALSE(server.last_request().has_header("Expect"));
    EXPECT_EQ(server.last_request().body, body);
}

TEST(InetFetch, HeadGivesHeadersWithoutBody) {
    FetchTestServer server;
    server.start();
    Text headers_out;
    EXPECT_TRUE(http_fetch_inet(server.url("/echo"), {.method = 2, .headers_out = &headers_out}).empty());
    EXPECT_EQ(server.last_request().request_line, "HEAD /echo HTTP/1.1");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(InetFetch, CookiesGivenButEmptyReceiveTheResponseCookies) {
    FetchTestServer server;
    server.start();
    Text cookies;
    Text cookies_out = "stale";
    Text headers_out;
    const Bytes body = http_fetch_inet(
        server.url("/cookies"),
        {.cookies = &cookies, .cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_EQ(text_of(body), "cookies");
    EXPECT_FALSE(server.last_request().has_header("Cookie"));
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(cookies_out, "a=1; b=2");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(headers_out.find("\r\nSet-Cookie: b=2\r\n"), Text::npos);  // spelling rewritten
    EXPECT_TRUE(headers_out.ends_with("\r\n\r\n"));
}

TEST(InetFetch, CookiesMergeIntoTheCallersText) {
    FetchTestServer server;
    server.start();
    Text cookies = "z=9; a=0";
    Text cookies_out;
    http_fetch_inet(server.url("/cookies"), {.cookies = &cookies, .cookies_out = &cookies_out});
    EXPECT_EQ(server.last_request().header("Cookie"), "z=9; a=0");
    EXPECT_EQ(cookies, "a=1; b=2; z=9");
    EXPECT_EQ(cookies_out, cookies);

    Text unmerged = "z=9";
    http_fetch_inet(server.url("/cookies"),
                    {.cookies = &unmerged, .cookies_out = &cookies_out, .auto_merge = false});
    EXPECT_EQ(unmerged, "z=9");
    EXPECT_EQ(cookies_out, "a=1; b=2");
}

TEST(InetFetch, CookiesOmittedGiveJustTheResponseCookies) {
    FetchTestServer server;
    server.start();
    Text cookies_out = "old=1";
    http_fetch_inet(server.url("/cookies"), {.cookies_out = &cookies_out});
    EXPECT_EQ(cookies_out, "a=1; b=2");
}

TEST(InetFetch, AHundredCookiesAreAllMerged) {
    FetchTestServer server;
    server.start();
    Text cookies;
    Text headers_out;
    http_fetch_inet(server.url("/many-cookies"), {.cookies = &cookies, .headers_out = &headers_out});
    EXPECT_GT(headers_out.size(), 5000u);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += (i ? "; c" : "c") + std::to_string(i) + "=" + std::to_string(i);
    EXPECT_EQ(cookies, expected);
}

// A server that answers one connection with the bytes given, exactly as they are.
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_, 1);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, reply = std::move(reply)] {
            pollfd waiting{socket_, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) <= 0) return;  // no client came
            const int connection = ::accept(socket_, nullptr, nullptr);
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (::write(connection, reply.data(), reply.size()) < 0) ADD_FAILURE();
            ::close(connection);
        });
    }
    ~RawReplyServer() {
        thread_.join();
        ::close(socket_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int socket_;
    int port_ = 0;
    std::thread thread_;
};

TEST(InetFetch, HeaderLinesEndedByLineFeedAloneKeepEveryCookie) {
    RawReplyServer server(
        "HTTP/1.1 200 OK\nSet-Cookie: a=1; Path=/\nSet-Cookie: b=2\nContent-Length: 2\n\nok");
    Text cookies;
    Text headers_out;
    EXPECT_EQ(text_of(http_fetch_inet(server.url(), {.cookies = &cookies, .headers_out = &headers_out})),
              "ok");
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(headers_out,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nContent-Length: "
              "2\r\n\r\n");
}

TEST(InetFetch, RedirectsAreFollowedUnlessSwitchedOff) {
    FetchTestServer server;
    server.start();
    Text headers_out;
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/redirect"), {.headers_out = &headers_out})),
              "target");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headers_out.find("Location"), Text::npos);

    EXPECT_EQ(text_of(http_fetch_inet(server.url("/redirect"),
                                      {.headers_out = &headers_out, .no_redirect = true})),
              "moved");
    EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_NE(headers_out.find("\r\nLocation: /target\r\n"), Text::npos);
}

TEST(InetFetch, PostAnsweredBySeeOtherContinuesAsGet) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/see-other"), {.method = 1, .body_text = "a=1"})),
              "target");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "GET /target HTTP/1.1");
    EXPECT_EQ(requests[1].body, "");
}

TEST(InetFetch, ErrorStatusStillGivesTheBody) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/missing"))), "not here");
}

TEST(InetFetch, ABrokenBodyGivesWhatArrived) {
    FetchTestServer server;
    server.start();
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/broken"))), "0123456789");
}

TEST(InetFetch, NoConnectionLeavesTheOutputsUntouched) {
    int port;
    {
        LocalServer gone;
        gone.start();
        port = gone.port();
    }
    Text cookies = "a = 1";
    Text cookies_out = "keep";
    Text headers_out = "keep";
    const Bytes body = http_fetch_inet(
        "http://127.0.0.1:" + std::to_string(port) + "/",
        {.cookies = &cookies, .cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(cookies, "a = 1");
    EXPECT_EQ(cookies_out, "keep");
    EXPECT_EQ(headers_out, "keep");
}

class InetTls : public testing::Test {
protected:
    void TearDown() override { set_ca_file(""); }
};

TEST_F(InetTls, AnUntrustedCertificateFailsAndTheCaFileMakesItTrusted) {
    FetchTestServer server(LocalServer::Scheme::https);
    server.start();
    EXPECT_TRUE(http_fetch_inet(server.url("/echo")).empty());
    set_ca_file(test::TestCa::instance().ca_file());
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/echo"))), "ok");
    // The certificate names 127.0.0.1 and localhost, nothing else.
    EXPECT_EQ(text_of(http_fetch_inet("https://localhost:" + std::to_string(server.port()) + "/echo")), "ok");
}

// The tickets in the Referer and the cookies would go out in the clear after such a redirect.
TEST_F(InetTls, ARedirectFromHttpsToHttpIsNotFollowed) {
    FetchTestServer plain;
    plain.start();
    FetchTestServer secure(LocalServer::Scheme::https);
    const std::string target = plain.url("/echo");
    secure.handlers().Get("/to-plain", [target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(target);
    });
    secure.start();
    set_ca_file(test::TestCa::instance().ca_file());
    Text cookies = "wxsid=secret";
    EXPECT_TRUE(http_fetch_inet(secure.url("/to-plain"),
                                {.cookies = &cookies, .headers = "Referer: https://x/?skey=@k"})
                    .empty());
    EXPECT_EQ(plain.request_count(), 0u);
    // Within HTTPS a redirect is followed as before.
    EXPECT_EQ(text_of(http_fetch_inet(secure.url("/redirect"))), "target");
}

TEST(InetFetch, CancelEndsAHeldRequestAtOnce) {
    FetchTestServer server;
    server.start();
    CancelToken token;
    std::thread canceller([&] {
        server.wait_for_requests(1, 5s);
        std::this_thread::sleep_for(100ms);
        token.cancel();
    });
    Text headers_out = "keep";
    const auto started = std::chrono::steady_clock::now();
    const Bytes body = http_fetch_inet(server.url("/hold"), {.headers_out = &headers_out, .cancel = &token});
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers_out, "keep");
    EXPECT_LT(took, 600ms);  // 100 ms before the cancel, under 500 ms after it
}

TEST(InetFetch, ACancelledTokenStopsLaterRequestsUntilReset) {
    FetchTestServer server;
    server.start();
    CancelToken token;
    token.cancel();
    EXPECT_TRUE(http_fetch_inet(server.url("/echo"), {.cancel = &token}).empty());
    EXPECT_EQ(server.request_count(), 0u);
    token.reset();
    EXPECT_EQ(text_of(http_fetch_inet(server.url("/echo"), {.cancel = &token})), "ok");
}

class InetLimits : public testing::Test {
protected:
    void TearDown() override { reset_inet_limits(); }
};

TEST_F(InetLimits, ASilentServerIsGivenUp) {
    EXPECT_EQ(inet_limits().connect_ms, 30'000);
    EXPECT_EQ(inet_limits().idle_s, 60);
    set_inet_limits_for_tests({30'000, 1});
    FetchTestServer server;
    server.start();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(http_fetch_inet(server.url("/hold")).empty());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
}

// A server that sends a byte now and then never goes silent; the whole exchange still ends.
TEST_F(InetLimits, ATricklingServerIsGivenUpAfterTheTotalLimit) {
    EXPECT_EQ(inet_limits().total_s, 120);
    set_inet_limits_for_tests({30'000, 60, 1});
    FetchTestServer server;
    server.handlers().Get("/trickle", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&server](std::size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 300 && !server.hold(std::chrono::milliseconds(100)); ++i)
                if (!sink.write("x", 1)) return false;
            sink.write("end", 3);
            sink.done();
            return true;
        });
    });
    server.start();
    const Bytes body = http_fetch_inet(server.url("/trickle"));
    EXPECT_FALSE(text_of(body).ends_with("end"));
}

TEST(InetFetch, MethodTable) {
    const std::vector<std::string> verbs = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(method_verb(i), verbs[static_cast<std::size_t>(i)]);
    EXPECT_STREQ(method_verb(-1), "GET");
    EXPECT_STREQ(method_verb(8), "GET");
}

}  // namespace
}  // namespace lanhe
