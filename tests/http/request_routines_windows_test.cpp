// The three request routines on WinHTTP, against a plain HTTP server inside the test program
// on loopback, and against an HTTPS server whose certificate nobody trusts
// (started beside the test by untrusted_tls_server.sh, which names its port in
// LANHE_UNTRUSTED_TLS_PORT).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <winsock2.h>

#include <gtest/gtest.h>

#include "http/connection_pool.h"
#include "http/http_settings.h"
#include "http/inet_fetch.h"
#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "http/winhttp_fetch.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

constexpr const char* PAGE = "<html><meta charset=\"utf-8\"><body>澜禾收款</body></html>";

struct Received {
    std::string method;
    std::string target;
    std::vector<std::string> lines;  // the header lines as they came, in order
    std::string body;
    int remote_port = 0;

    // The value of the first header of that name (letter case ignored); empty when none.
    std::string header(std::string_view name) const {
        for (const std::string& line : lines) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos || !same_name(line.substr(0, colon), name)) continue;
            return line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                   ? line.size()
                                   : line.find_first_not_of(' ', colon + 1));
        }
        return {};
    }
    static bool same_name(std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    }
};

struct Answer {
    std::string status_line;  // "200 OK"
    std::vector<std::string> lines;
    std::string body;
    std::size_t announced = std::string::npos;  // a Content-Length of its own, then closed
};

// A plain HTTP/1.1 server on Winsock, on a loopback port the system picks; it keeps each
// connection open for further requests until the client closes it. Routes:
//   /echo (every method)  "ok"
//   /cookies              sets a=1 and b=2 (the second written set-cookie)
//   /redirect             302 to /target, with a body of its own
//   /target               "target"
//   /missing              404 with the body "not here"
//   /page                 an HTML page in UTF-8 declaring its charset
//   /broken               announces 100 bytes, sends 10 and drops the connection
//   /large                1,000 bytes
//   /hold                 keeps its reply back until the server stops (30 s at most)
class TestServer {
public:
    TestServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, SOMAXCONN);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_all(); });
    }
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        closesocket(listener_);
        acceptor_.join();
        for (std::thread& connection : connections_) connection.join();
        for (const SOCKET client : clients_) closesocket(client);
        WSACleanup();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Received> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    Received last() const {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? Received{} : requests_.back();
    }
    // Closes every connection open so far, as a host ends idle connections.
    void drop_connections() {
        std::lock_guard lock(mutex_);
        for (const SOCKET client : clients_) shutdown(client, SD_BOTH);
    }
    void wait_for_requests(std::size_t count) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return requests_.size() >= count; });
    }

private:
    void accept_all() {
        for (;;) {
            sockaddr_in peer{};
            int length = sizeof peer;
            const SOCKET client = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
            if (client == INVALID_SOCKET) return;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                closesocket(client);
                return;
            }
            clients_.push_back(client);
            connections_.emplace_back(
                [this, client, port = ntohs(peer.sin_port)] { serve(client, port); });
        }
    }

    // Requests on one connection, one after another, until the client closes it.
    void serve(SOCKET client, int port) {
        std::string buffer;
        for (;;) {
            std::size_t head_end;
            while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!receive(client, buffer)) return;
            Received request = parse(buffer.substr(0, head_end));
            request.remote_port = port;
            buffer.erase(0, head_end + 4);
            const std::size_t length =
                std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
            while (buffer.size() < length)
                if (!receive(client, buffer)) return;
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);
            record(request);
            const Answer answer = answer_to(request);
            std::string reply = "HTTP/1.1 " + answer.status_line + "\r\n";
            for (const std::string& line : answer.lines) reply += line + "\r\n";
            const bool breaks_off = answer.announced != std::string::npos;
            const std::size_t announced = breaks_off ? answer.announced : answer.body.size();
            reply += "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
            if (request.method != "HEAD") reply += answer.body;
            if (send(client, reply.data(), static_cast<int>(reply.size()), 0) <= 0) return;
            if (breaks_off) {
                shutdown(client, SD_SEND);
                return;
            }
        }
    }

    // More bytes of the connection; false once the client closed it or the server stops. A
    // blocking read is not woken by a shutdown from another thread under wine, so the socket
    // is looked at in short waits.
    bool receive(SOCKET client, std::string& buffer) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return false;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval wait{0, 50'000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) return false;
            if (ready == 0) continue;
            char chunk[4096];
            const int got = recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

    static Received parse(const std::string& head) {
        Received request;
        std::size_t start = 0;
        while (start <= head.size()) {
            std::size_t end = head.find("\r\n", start);
            if (end == std::string::npos) end = head.size();
            const std::string line = head.substr(start, end - start);
            start = end + 2;
            if (request.method.empty()) {
                request.method = line.substr(0, line.find(' '));
                const std::size_t target = line.find(' ') + 1;
                request.target = line.substr(target, line.rfind(' ') - target);
            } else {
                request.lines.push_back(line);
            }
        }
        return request;
    }

    Answer answer_to(const Received& request) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/echo") return {"200 OK", {}, "ok"};
        if (path == "/cookies")
            return {"200 OK", {"Set-Cookie: a=1; Path=/", "set-cookie: b=2; HttpOnly"}, "cookies"};
        if (path == "/redirect") return {"302 Found", {"Location: /target"}, "moved"};
        if (path == "/target") return {"200 OK", {}, "target"};
        if (path == "/broken") return {"200 OK", {}, "0123456789", 100};
        if (path == "/large") return {"200 OK", {}, std::string(1000, 'x')};
        if (path == "/page") return {"200 OK", {"Content-Type: text/html"}, PAGE};
        if (path == "/hold") {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, 30s, [this] { return stopping_; });
            return {"200 OK", {}, "late"};
        }
        return {"404 Not Found", {}, "not here"};
    }

    void record(const Received& request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<SOCKET> clients_;
    std::vector<std::thread> connections_;
    std::vector<Received> requests_;
};

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// ---- Each routine under one call --------------------------------------------------------

struct Call {
    int method = 0;
    Text body_text{};
    Text* cookies = nullptr;
    Text headers{};
    bool no_redirect = false;
    int timeout_s = 0;
    CancelToken* cancel = nullptr;
};

struct Reply {
    Text body;
    Text status;  // as the routine tells it
    Text cookies_out;
};

constexpr const char* UNTOUCHED = "(untouched)";

Reply inet(const HttpSettings& http, const Text& url, const Call& call) {
    HttpSettings limited = http;
    if (call.timeout_s > 0) limited.inet_limits = {30'000, call.timeout_s};
    Text headers_out = UNTOUCHED;
    Text cookies_out;
    const Bytes body = http_fetch_inet(limited, url,
                                       {.method = call.method,
                                        .body_text = call.body_text,
                                        .cookies = call.cookies,
                                        .cookies_out = &cookies_out,
                                        .headers = call.headers,
                                        .headers_out = &headers_out,
                                        .no_redirect = call.no_redirect,
                                        .cancel = call.cancel});
    return {text_of(body), headers_out.substr(0, headers_out.find("\r\n")), cookies_out};
}

Reply winhttp(const HttpSettings& http, const Text& url, const Call& call) {
    Text status;
    Text cookies_out;
    Text body = http_fetch_winhttp(http, url,
                                   {.method = call.method,
                                    .body_text = call.body_text,
                                    .cookies = call.cookies,
                                    .cookies_out = &cookies_out,
                                    .headers = call.headers,
                                    .no_redirect = call.no_redirect,
                                    .timeout_s = call.timeout_s,
                                    .status_text_out = &status,
                                    .cancel = call.cancel});
    return {std::move(body), status, cookies_out};
}

Reply object(const HttpSettings& http, const Text& url, const Call& call) {
    int status = -1;
    Text cookies_out;
    const Bytes body = http_fetch_object(http, url,
                                         {.method = call.method,
                                          .body_text = call.body_text,
                                          .cookies = call.cookies,
                                          .cookies_out = &cookies_out,
                                          .headers = call.headers,
                                          .status_out = &status,
                                          .no_redirect = call.no_redirect,
                                          .timeout_s = call.timeout_s,
                                          .cancel = call.cancel});
    return {text_of(body), std::to_string(status), cookies_out};
}

struct Routine {
    const char* name;
    Reply (*fetch)(const HttpSettings&, const Text&, const Call&);
    Text answered;    // the status a 200 reply gives
    Text missing;     // the status of a 404 reply
    Text refused;     // the status when the server's certificate is not trusted
    Text unanswered;  // the status when the time-out or a cancel ended the wait
    Text moved;       // the status of the 302 when redirects are off
    // The lines of a GET with the header "X-Test: one", in order, Host left out; "{url}"
    // stands for the address.
    std::vector<std::string> get_lines;
};

const Routine INET{"inet",
                   inet,
                   "HTTP/1.1 200 OK",
                   "HTTP/1.1 404 Not Found",
                   UNTOUCHED,
                   UNTOUCHED,
                   "HTTP/1.1 302 Found",
                   {"User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)", "X-Test: one",
                    "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn"}};
const Routine WINHTTP{
    "winhttp",
    winhttp,
    "200 OK",
    "404 Not Found",
    winhttp_error(711),
    winhttp_error(712),
    "302 Found",
    {"X-Test: one",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
     "Accept: text/html, application/xhtml+xml, */*", "Accept-Encoding: gbk, GB2312",
     "Accept-Language: zh-cn", "Cache-Control: no-cache"}};
const Routine OBJECT{"object",
                     object,
                     "200",
                     "404",
                     "0",
                     "0",
                     "302",
                     {"X-Test: one", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn",
                      "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}};

std::string routine_name(const testing::TestParamInfo<const Routine*>& info) {
    return info.param->name;
}

class WindowsRoutines : public testing::TestWithParam<const Routine*> {
protected:
    const Routine& routine() const { return *GetParam(); }
    Reply fetch(const Text& url, const Call& call = {}) const {
        return routine().fetch({}, url, call);
    }
    TestServer server;
};

// WinHTTP adds nothing of its own to a GET but the Host line.
TEST_P(WindowsRoutines, AGetReachesTheServerWithExactlyTheRoutinesHeaders) {
    const std::string url = server.url("/echo?x=1");
    const Reply reply = fetch(url, {.headers = "X-Test: one"});
    EXPECT_EQ(reply.body, "ok");
    EXPECT_EQ(reply.status, routine().answered);
    const Received received = server.last();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.target, "/echo?x=1");
    std::vector<std::string> expected = routine().get_lines;
    for (std::string& line : expected)
        if (line == "Referer: {url}") line = "Referer: " + url;
    std::vector<std::string> lines;
    for (const std::string& line : received.lines)
        if (!line.starts_with("Host: ")) lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(received.header("Host"), url.substr(7, url.find('/', 7) - 7));
}

TEST_P(WindowsRoutines, APostCarriesItsBodyAndFormType) {
    const Reply reply = fetch(server.url("/echo"), {.method = 1, .body_text = "a=1&b=2"});
    EXPECT_EQ(reply.body, "ok");
    const Received received = server.last();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, "a=1&b=2");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_P(WindowsRoutines, CookiesAreSentAndTheResponsesMerged) {
    Text cookies = "b=0; c=3";
    const Reply reply = fetch(server.url("/cookies"), {.cookies = &cookies});
    EXPECT_EQ(server.last().header("Cookie"), "b=0; c=3");
    EXPECT_EQ(cookies, "a=1; b=2; c=3");
    EXPECT_EQ(reply.cookies_out, "a=1; b=2; c=3");
}

TEST_P(WindowsRoutines, RedirectsAreFollowedUnlessSwitchedOff) {
    EXPECT_EQ(fetch(server.url("/redirect")).body, "target");
    EXPECT_EQ(server.last().target, "/target");
    const Reply moved = fetch(server.url("/redirect"), {.no_redirect = true});
    EXPECT_EQ(moved.body, "moved");
    EXPECT_EQ(moved.status, routine().moved);
    EXPECT_EQ(server.last().target, "/redirect");
}

TEST_P(WindowsRoutines, AnErrorStatusStillGivesTheBody) {
    const Reply reply = fetch(server.url("/missing"));
    EXPECT_EQ(reply.body, "not here");
    EXPECT_EQ(reply.status, routine().missing);
}

// Nothing listens on port 1 of loopback.
TEST_P(WindowsRoutines, NoServerGivesNoAnswer) {
    const Reply reply = fetch("http://127.0.0.1:1/echo");
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().refused);
}

// /hold answers "late" after 30 s and no limit runs out before that, so an empty reply can
// only come from the cancel.
TEST_P(WindowsRoutines, CancelEndsAHeldRequestAsUnanswered) {
    CancelToken token;
    std::thread canceller([&] {
        server.wait_for_requests(1);
        token.cancel();
    });
    const Reply reply = fetch(server.url("/hold"), {.timeout_s = 120, .cancel = &token});
    canceller.join();
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().unanswered);
}

TEST_P(WindowsRoutines, ACancelledTokenStopsLaterRequestsUntilReset) {
    CancelToken token;
    token.cancel();
    EXPECT_EQ(fetch(server.url("/echo"), {.cancel = &token}).body, "");
    EXPECT_TRUE(server.requests().empty());
    token.reset();
    EXPECT_EQ(fetch(server.url("/echo"), {.cancel = &token}).body, "ok");
}

// /hold would answer after 30 s, so an empty reply means the one-second limit ended the
// wait; that it did not end sooner shows the limit is taken in seconds.
TEST_P(WindowsRoutines, ASilentServerIsGivenUpAfterTheTimeOut) {
    const auto started = std::chrono::steady_clock::now();
    const Reply reply = fetch(server.url("/hold"), {.timeout_s = 1});
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().unanswered);
}

// Without a pool each request opens its own connection and closes it after the reply; a
// series to one host through a pool takes one connection. (Wine keeps one connection cache
// for the whole process, so there a request off the pool may take a pool's idle connection:
// the requests off the pool go first.)
TEST_P(WindowsRoutines, APoolKeepsTheConnectionBetweenRequests) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fetch(server.url("/echo")).body, "ok");
    ConnectionPool pool;
    const HttpSettings pooled{.connections = &pool};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(routine().fetch(pooled, server.url("/echo"), {}).body, "ok");
    const std::vector<Received> received = server.requests();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_NE(received[1].remote_port, received[0].remote_port);
    EXPECT_NE(received[2].remote_port, received[1].remote_port);
    EXPECT_EQ(received[3].remote_port, received[2].remote_port);
    EXPECT_EQ(received[4].remote_port, received[2].remote_port);
}

TEST_P(WindowsRoutines, ACancelEndsAPooledRequestAndThePoolServesOnAfterIt) {
    ConnectionPool pool;
    const HttpSettings pooled{.connections = &pool};
    CancelToken token;
    std::thread canceller([&] {
        server.wait_for_requests(1);
        token.cancel();
    });
    EXPECT_EQ(
        routine().fetch(pooled, server.url("/hold"), {.timeout_s = 120, .cancel = &token}).body,
        "");
    canceller.join();
    token.reset();
    EXPECT_EQ(routine().fetch(pooled, server.url("/echo"), {.cancel = &token}).body, "ok");
}

// A kept connection that the host closed is replaced by a new one, without a failure.
TEST_P(WindowsRoutines, AConnectionTheHostClosedIsReplacedWithoutAFailure) {
    ConnectionPool pool;
    const HttpSettings pooled{.connections = &pool};
    EXPECT_EQ(routine().fetch(pooled, server.url("/echo"), {}).body, "ok");
    server.drop_connections();
    EXPECT_EQ(routine().fetch(pooled, server.url("/echo"), {}).body, "ok");
    const std::vector<Received> received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[1].remote_port, received[0].remote_port);
}

// The system's certificate store decides; a certificate signed by nobody it trusts is
// refused, and no body comes back.
TEST_P(WindowsRoutines, AnUntrustedCertificateIsRefused) {
    const char* port = std::getenv("LANHE_UNTRUSTED_TLS_PORT");
    if (!port) GTEST_SKIP() << "no untrusted HTTPS server beside the test";
    const Reply reply = fetch("https://127.0.0.1:" + std::string(port) + "/");
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().refused);
}

INSTANTIATE_TEST_SUITE_P(Each, WindowsRoutines, testing::Values(&INET, &WINHTTP, &OBJECT),
                         routine_name);

// ---- What one routine alone reports -------------------------------------------------------

TEST(WindowsInetFetch, AnUntrustedCertificateIsATlsFailure) {
    const char* port = std::getenv("LANHE_UNTRUSTED_TLS_PORT");
    if (!port) GTEST_SKIP() << "no untrusted HTTPS server beside the test";
    NetworkFailure failure = NetworkFailure::none;
    EXPECT_TRUE(http_fetch_inet({}, "https://127.0.0.1:" + std::string(port) + "/",
                                {.failure_out = &failure})
                    .empty());
    EXPECT_EQ(failure, NetworkFailure::tls);
}

TEST(WindowsInetFetch, ABrokenBodyGivesWhatArrivedAndAHeadNone) {
    TestServer server;
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/broken"))), "0123456789");
    Text headers;
    EXPECT_EQ(
        text_of(http_fetch_inet({}, server.url("/echo"), {.method = 2, .headers_out = &headers})),
        "");
    EXPECT_EQ(server.last().method, "HEAD");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
}

// A body past the limit is no answer; its announced length is reported.
TEST(WindowsInetFetch, ABodyPastTheLimitGivesNothingAndItsLength) {
    TestServer server;
    std::size_t too_long = 0;
    NetworkFailure failure = NetworkFailure::none;
    EXPECT_TRUE(
        http_fetch_inet({}, server.url("/large"),
                        {.max_body = 100, .failure_out = &failure, .too_long_out = &too_long})
            .empty());
    EXPECT_EQ(too_long, 1000u);
    EXPECT_EQ(failure, NetworkFailure::no_answer);
    EXPECT_EQ(text_of(http_fetch_inet({}, server.url("/large"), {.max_body = 1000})),
              std::string(1000, 'x'));
}

TEST(WindowsWinHttpFetch, APageIsDecodedFromItsCharsetAndTheRedirectTargetReported) {
    TestServer server;
    Bytes raw;
    EXPECT_EQ(http_fetch_winhttp({}, server.url("/page"), {.body_out = &raw}), gbk(PAGE));
    EXPECT_EQ(text_of(raw), PAGE);
    Text location;
    http_fetch_winhttp({}, server.url("/redirect"),
                       {.no_redirect = true, .location_out = &location});
    EXPECT_EQ(location, "/target");
    Text status;
    http_fetch_winhttp({}, "ftp://127.0.0.1/", {.status_text_out = &status});
    EXPECT_EQ(status, winhttp_error(701));
}

TEST(WindowsWinHttpFetch, CredentialsGoAsBasicToTheServerAndToTheProxy) {
    TestServer server;
    http_fetch_winhttp({}, server.url("/echo"), {.server_user = "user"});
    EXPECT_EQ(server.last().header("Authorization"), "");
    http_fetch_winhttp({}, server.url("/echo"), {.server_user = "user", .server_password = "pw"});
    EXPECT_EQ(server.last().header("Authorization"), "Basic dXNlcjpwdw==");

    TestServer proxy;  // records what a proxy would receive
    http_fetch_winhttp(
        {}, "http://target.invalid/x",
        {.proxy = proxy.url("").substr(7), .proxy_user = "u", .proxy_password = "pw"});
    EXPECT_EQ(proxy.last().target, "http://target.invalid/x");
    EXPECT_EQ(proxy.last().header("Proxy-Authorization"), "Basic dTpwdw==");
}

// The target is named localhost: wine takes a target of the proxy's own host name for no
// proxy at all.
TEST(WindowsObjectFetch, ProxyCredentialsGoOnlyToANamedProxy) {
    TestServer target;
    TestServer proxy;
    const Text by_name = "http://localhost" + target.url("/echo").substr(16);
    http_fetch_object(
        {}, by_name, {.proxy = proxy.url("").substr(7), .proxy_user = "u", .proxy_password = "pw"});
    EXPECT_EQ(proxy.last().target, by_name);
    EXPECT_EQ(proxy.last().header("Proxy-Authorization"), "Basic dTpwdw==");
    http_fetch_object({}, target.url("/echo"), {.proxy_user = "u", .proxy_password = "pw"});
    EXPECT_EQ(target.last().target, "/echo");
    EXPECT_EQ(target.last().header("Proxy-Authorization"), "");
}

TEST(WindowsObjectFetch, ACallersRequestObjectServesSeveralCalls) {
    TestServer server;
    RequestObject request_object;
    ASSERT_TRUE(request_object.valid());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(text_of(http_fetch_object({}, server.url("/echo"),
                                            {.request_object = &request_object})),
                  "ok");
}

}  // namespace
}  // namespace lanhe
