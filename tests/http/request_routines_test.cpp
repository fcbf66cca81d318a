// What the three request routines share, run over each: the header block they send, TLS,
// cancelling and the time-out. Each routine takes its arguments its own way and reports the
// exchange its own way, so a small adapter per routine puts them under one call.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fetch_test_server.h"
#include "http/http_settings.h"
#include "http/inet_fetch.h"
#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "http/winhttp_fetch.h"
#include "support/test_ca.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using test::FetchTestServer;
using test::LocalServer;

// The arguments every routine takes.
struct Call {
    // An index into the table of method_verb(): 0 is GET, 1 POST, 3 PUT. A number outside the
    // table is sent as GET.
    int method = 0;
    Text body_text{};
    // Null leaves the argument out. A text that is given, even an empty one, may be written to by
    // the routine, so it must outlive the call.
    Text* cookies = nullptr;
    Text headers{};
    int timeout_s = 0;  // 0: the routine's own limits
    CancelToken* cancel = nullptr;
};

// The body, and what the routine tells of the exchange besides.
struct Reply {
    Text body;
    // Its form depends on the routine: the first header line for inet, the status text for
    // winhttp, the number as text for object. Compare it only with the values in the same
    // routine's Routine entry.
    Text status;
};

// The main routine tells nothing but its header block, which it leaves untouched when no
// response came.
constexpr const char* UNTOUCHED = "(untouched)";

// This routine has no time-out argument; its limits come from the settings, so a copy of them is
// changed. The call's seconds become the idle limit, and connecting keeps 30,000 ms. With
// timeout_s at 0 the settings pass through as they are.
Reply inet(const HttpSettings& http, const Text& url, const Call& call) {
    HttpSettings limited = http;
    if (call.timeout_s > 0) limited.inet_limits = {30'000, call.timeout_s};
    Text headers_out = UNTOUCHED;
    const Bytes body = http_fetch_inet(limited, url,
                                       {.method = call.method,
                                        .body_text = call.body_text,
                                        .cookies = call.cookies,
                                        .headers = call.headers,
                                        .headers_out = &headers_out,
                                        .cancel = call.cancel});
    // Keeps the text before the first line break, such as HTTP/1.1 200 OK. The untouched marker
    // holds no break, so find() gives npos and substr() returns the marker whole.
    return {test::text_of(body), headers_out.substr(0, headers_out.find("\r\n"))};
}

// The routine returns its body as text and describes the exchange in status_text_out, which also
// holds the error text when no answer came. That makes it the one adapter whose status can tell a
// refused certificate from a time-out.
Reply winhttp(const HttpSettings& http, const Text& url, const Call& call) {
    Text status;
    Text body = http_fetch_winhttp(http, url,
                                   {.method = call.method,
                                    .body_text = call.body_text,
                                    .cookies = call.cookies,
                                    .headers = call.headers,
                                    .timeout_s = call.timeout_s,
                                    .status_text_out = &status,
                                    .cancel = call.cancel});
    return {std::move(body), status};
}

Reply object(const HttpSettings& http, const Text& url, const Call& call) {
    // Starts at -1, which is no result of the routine, so that a reported 0 shows the routine
    // wrote it.
    int status = -1;
    const Bytes body = http_fetch_object(http, url,
                                         {.method = call.method,
                                          .body_text = call.body_text,
                                          .cookies = call.cookies,
                                          .headers = call.headers,
                                          .status_out = &status,
                                          .timeout_s = call.timeout_s,
                                          .cancel = call.cancel});
    return {test::text_of(body), std::to_string(status)};
}

// One routine under test: its adapter and the status texts that adapter gives for three outcomes.
// The tests compare with these fields and so need no branch per routine.
struct Routine {
    const char* name;
    Reply (*fetch)(const HttpSettings&, const Text&, const Call&);
    Text answered;    // the status a 200 reply gives
    Text refused;     // the status when the server's certificate is not trusted
    Text unanswered;  // the status when the time-out or a cancel ended the wait
};

// For inet and object the last two texts are the same, as these routines report both failures
// alike. Only winhttp gives each its own error. The cases below hold pointers to these objects, so
// they have to live as long as the test program.
const Routine INET{"inet", inet, "HTTP/1.1 200 OK", UNTOUCHED, UNTOUCHED};
const Routine WINHTTP{"winhttp", winhttp, "200 OK", winhttp_error(711), winhttp_error(712)};
const Routine OBJECT{"object", object, "200", "0", "0"};

// GoogleTest would number the cases of a pointer parameter. The name goes into the test's name, so
// it may hold only letters, digits and underscores.
std::string routine_name(const testing::TestParamInfo<const Routine*>& info) {
    return info.param->name;
}

// ---- The header block -------------------------------------------------------------------

struct HeaderCase {
    const Routine* routine;
    const char* name;
    int method;
    const char* body;
    const char* headers;
    const char* cookies;             // null: omitted
    std::vector<std::string> lines;  // without Host; "{url}" stands for the address
    // The body the server must record. It differs from the body passed in where the routine drops
    // it, as inet does for GET.
    const char* received_body;
};

// Carries no state of its own; the three lists below each run the test under their own prefix, so
// a case name need only be unique within its list.
class RequestHeaders : public testing::TestWithParam<HeaderCase> {};

// Sends one request as the case describes and compares the recorded header lines with the expected
// list. The comparison is of whole lines in order, so a changed letter case, a moved line or an
// extra header fails just as a missing one does.
TEST_P(RequestHeaders, ReachTheServerExactly) {
    const HeaderCase& c = GetParam();
    FetchTestServer server;
    server.start();
    const std::string url = server.url("/echo?x=1");
    // A fresh text for each case, since the routine may write cookies into it. The pointer passed
    // below stays null when the case omits cookies, which keeps omitted apart from given but
    // empty.
    Text cookies = c.cookies ? c.cookies : "";
    c.routine->fetch({}, url,
                     {.method = c.method,
                      .body_text = c.body,
                      .cookies = c.cookies ? &cookies : nullptr,
                      .headers = c.headers});
    const auto request = server.last_request();
    // The expected verb comes from the same table, so a case with method 9 expects GET.
    EXPECT_EQ(request.request_line, std::string(method_verb(c.method)) + " /echo?x=1 HTTP/1.1");
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
        // The port is known only once the server runs, so the address is filled in here. In
        // "Referer: {url}" the mark is found at position 9 and its 5 characters give way to the
        // full address, query included. One mark per line is replaced.
        if (const auto at = line.find("{url}"); at != std::string::npos) line.replace(at, 5, url);
        expected.push_back(line);
    }
    EXPECT_EQ(test::lines_without_host(request), expected);
    // Host was left out of the comparison above, so its place at the head of the block is checked
    // separately.
    EXPECT_EQ(request.header_names().front(), "Host");
    EXPECT_EQ(request.body, c.received_body);
}

// The default agent of both inet and object; winhttp has a different one, below.
const std::string IE6_AGENT = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string ANY = "Accept: */*";
const std::string REFERER = "Referer: {url}";
const std::string LANGUAGE = "Accept-Language: zh-cn";
const std::string FORM = "Content-Type: application/x-www-form-urlencoded";

const std::string WINHTTP_AGENT =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string WINHTTP_ACCEPT = "Accept: text/html, application/xhtml+xml, */*";
const std::string ENCODING = "Accept-Encoding: gbk, GB2312";
const std::string CACHE = "Cache-Control: no-cache";

// The default agent leads, even before the caller's lines; the other defaults follow those lines,
// then cookies and Content-Length. The tests for a caller's own line differ: the agent is found in
// any letter case, while a lower-case accept does not keep the default Accept away. Only POST gets
// the form type by default, so PUT goes without. Each case passes k=v, which shows that GET, and
// method 9 sent as GET, drop the body.
INSTANTIATE_TEST_SUITE_P(
    Inet, RequestHeaders,
    testing::Values(
        HeaderCase{
            &INET, "get_default", 0, "k=v", "", nullptr, {IE6_AGENT, ANY, REFERER, LANGUAGE}, ""},
        HeaderCase{&INET,
                   "post_default",
                   1,
                   "k=v",
                   "",
                   nullptr,
                   {IE6_AGENT, ANY, REFERER, LANGUAGE, FORM, "Content-Length: 3"},
                   "k=v"},
        HeaderCase{
            &INET,
            "post_cookies",
            1,
            "k=v",
            "",
            "a=1; b=2",
            {IE6_AGENT, ANY, REFERER, LANGUAGE, FORM, "Cookie: a=1; b=2", "Content-Length: 3"},
            "k=v"},
        HeaderCase{&INET,
                   "method_out_of_table",
                   9,
                   "k=v",
                   "",
                   nullptr,
                   {IE6_AGENT, ANY, REFERER, LANGUAGE},
                   ""},
        HeaderCase{&INET,
                   "accept_tested_with_case",
                   0,
                   "k=v",
                   "accept: text/html",
                   nullptr,
                   {IE6_AGENT, "accept: text/html", ANY, REFERER, LANGUAGE},
                   ""},
        HeaderCase{&INET,
                   "caller_agent_and_trailing_break",
                   0,
                   "k=v",
                   "user-agent: x\r\n",
                   nullptr,
                   {"user-agent: x", ANY, REFERER, LANGUAGE},
                   ""},
        HeaderCase{&INET,
                   "caller_lines_first",
                   1,
                   "k=v",
                   "Referer: r\r\nContent-Type: text/plain",
                   "",
                   {IE6_AGENT, "Referer: r", "Content-Type: text/plain", ANY, LANGUAGE,
                    "Content-Length: 3"},
                   "k=v"},
        HeaderCase{&INET,
                   "cookie_text_with_its_name",
                   0,
                   "k=v",
                   "",
                   "Cookie: s=1",
                   {IE6_AGENT, ANY, REFERER, LANGUAGE, "Cookie: s=1"},
                   ""},
        HeaderCase{&INET,
                   "put_has_no_default_type",
                   3,
                   "k=v",
                   "",
                   nullptr,
                   {IE6_AGENT, ANY, REFERER, LANGUAGE, "Content-Length: 3"},
                   "k=v"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the caller's lines come first, then the defaults, with cookies after them, and no Referer
// is added. A POST without a body still announces Content-Length: 0. Names are unique without
// regard to case: X-A: 1 followed by x-a: 2 leaves one line, x-a: 2, in the later spelling. An
// empty cookie text adds no Cookie line.
INSTANTIATE_TEST_SUITE_P(
    WinHttp, RequestHeaders,
    testing::Values(HeaderCase{&WINHTTP,
                               "get_default",
                               0,
                               "",
                               "",
                               nullptr,
                               {WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE},
                               ""},
                    HeaderCase{&WINHTTP,
                               "post_default",
                               1,
                               "a=1",
                               "",
                               nullptr,
                               {WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, FORM, CACHE,
                                "Content-Length: 3"},
                               "a=1"},
                    HeaderCase{&WINHTTP,
                               "post_without_body",
                               1,
                               "",
                               "",
                               "",
                               {WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, FORM, CACHE,
                                "Content-Length: 0"},
                               ""},
                    HeaderCase{&WINHTTP,
                               "method_out_of_table",
                               9,
                               "",
                               "",
                               nullptr,
                               {WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE},
                               ""},
                    HeaderCase{&WINHTTP,
                               "agent_tested_without_case",
                               0,
                               "",
                               "user-agent: x",
                               nullptr,
                               {"user-agent: x", WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE},
                               ""},
                    // The default type is added, since that test keeps to letter case, and then
                    // replaces the caller's line of the same name.
                    HeaderCase{&WINHTTP,
                               "content_type_tested_with_case",
                               1,
                               "",
                               "content-type: text/plain",
                               nullptr,
                               {FORM, WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE,
                                "Content-Length: 0"},
                               ""},
                    HeaderCase{&WINHTTP,
                               "cookies_last",
                               0,
                               "",
                               "X-A: 1\r\n",
                               "a=1; b=2",
                               {"X-A: 1", WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE,
                                "Cookie: a=1; b=2"},
                               ""},
                    HeaderCase{&WINHTTP,
                               "cookies_given_but_empty",
                               0,
                               "",
                               "",
                               "",
                               {WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE},
                               ""},
                    HeaderCase{&WINHTTP,
                               "later_value_replaces",
                               0,
                               "",
                               "X-A: 1\r\nx-a: 2",
                               nullptr,
                               {"x-a: 2", WINHTTP_AGENT, WINHTTP_ACCEPT, ENCODING, LANGUAGE, CACHE},
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

// In this routine the Cookie line goes before the defaults and the agent comes last among them,
// with the form type after it for POST. The empty line inside the caller's text is skipped; sent
// as it stands, it would end the header block early and push User-Agent into the body. The GET
// cases pass no body because this routine would send it and add a Content-Length. Method 8 is the
// first number past the table.
INSTANTIATE_TEST_SUITE_P(
    Object, RequestHeaders,
    testing::Values(
        HeaderCase{
            &OBJECT, "get_default", 0, "", "", nullptr, {ANY, REFERER, LANGUAGE, IE6_AGENT}, ""},
        HeaderCase{&OBJECT,
                   "get_cookies_first",
                   0,
                   "",
                   "",
                   "a=1; b=2",
                   {"Cookie: a=1; b=2", ANY, REFERER, LANGUAGE, IE6_AGENT},
                   ""},
        HeaderCase{&OBJECT,
                   "cookies_given_but_empty",
                   0,
                   "",
                   "",
                   "",
                   {ANY, REFERER, LANGUAGE, IE6_AGENT},
                   ""},
        HeaderCase{&OBJECT,
                   "post_default",
                   1,
                   "",
                   "",
                   nullptr,
                   {ANY, REFERER, LANGUAGE, IE6_AGENT, FORM, "Content-Length: 0"},
                   ""},
        HeaderCase{&OBJECT,
                   "method_out_of_table",
                   8,
                   "",
                   "",
                   nullptr,
                   {ANY, REFERER, LANGUAGE, IE6_AGENT},
                   ""},
        HeaderCase{&OBJECT,
                   "caller_lines_and_empty_line",
                   0,
                   "",
                   "X-A: 1\r\n\r\nUser-Agent: me",
                   nullptr,
                   {"X-A: 1", "User-Agent: me", ANY, REFERER, LANGUAGE},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- TLS, cancelling, the time-out --------------------------------------------------------

class RequestRoutines : public testing::TestWithParam<const Routine*> {
protected:
    // The parameter is a pointer to one of the three constants above; the tests read its fields
    // through this reference.
    const Routine& routine() const { return *GetParam(); }
};

// The same server is asked first with default settings, which do not know the test CA, and then
// with its CA file. Only the settings change between the two calls, so the difference in outcome
// comes from the trust alone.
TEST_P(RequestRoutines, AnUntrustedCertificateFailsAndTheCaFileMakesItTrusted) {
    FetchTestServer server(LocalServer::Scheme::https);
    server.start();
    const Reply refused = routine().fetch({}, server.url("/echo"), {});
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.status, routine().refused);

    const HttpSettings trusting{.ca_file = test::TestCa::instance().ca_file()};
    const Reply trusted = routine().fetch(trusting, server.url("/echo"), {});
    EXPECT_EQ(trusted.body, "ok");
    EXPECT_EQ(trusted.status, routine().answered);
    // The certificate names 127.0.0.1 and localhost, nothing else.
    const std::string by_name = "https://localhost:" + std::to_string(server.port()) + "/echo";
    // The second name is tried with the same CA file, so both names in the certificate are seen to
    // be accepted.
    EXPECT_EQ(routine().fetch(trusting, by_name, {}).body, "ok");
}

// /hold answers "late" after 30 s and no limit runs out before that, so an empty reply can
// only come from the cancel.
TEST_P(RequestRoutines, CancelEndsAHeldRequestAsUnanswered) {
    FetchTestServer server;
    server.start();
    CancelToken token;
    std::thread canceller([&] {
        // Waits until the server has the request, so that the cancel meets an exchange in progress
        // and not one that is yet to start. The wait is bounded at 30 s, so this thread ends and
        // can be joined even if no request comes.
        server.wait_for_requests(1, 30s);
        token.cancel();
    });
    const Reply reply =
        routine().fetch({}, server.url("/hold"), {.timeout_s = 120, .cancel = &token});
    // The thread uses the server and the token by reference, so it has to end before they go out
    // of scope.
    canceller.join();
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().unanswered);
}

// A cancelled token stays cancelled: a request started with it afterwards ends empty, and the
// count of 0 shows that it never reached the server. After reset() the same token serves again, so
// a caller can keep one token for many requests.
TEST_P(RequestRoutines, ACancelledTokenStopsLaterRequestsUntilReset) {
    FetchTestServer server;
    server.start();
    CancelToken token;
    token.cancel();
    EXPECT_EQ(routine().fetch({}, server.url("/echo"), {.cancel = &token}).body, "");
    EXPECT_EQ(server.request_count(), 0u);
    token.reset();
    EXPECT_EQ(routine().fetch({}, server.url("/echo"), {.cancel = &token}).body, "ok");
}

// /hold would answer after 30 s, so an empty reply means the one-second limit ended the
// wait; that it did not end sooner shows the limit is taken in seconds.
TEST_P(RequestRoutines, ASilentServerIsGivenUpAfterTheTimeOut) {
    FetchTestServer server;
    server.start();
    const auto started = std::chrono::steady_clock::now();
    const Reply reply = routine().fetch({}, server.url("/hold"), {.timeout_s = 1});
    // The bound is a little under the one second asked for, which leaves 100 ms for a timer that
    // fires early. A limit read as 1 ms would still fall far below it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, routine().unanswered);
}

// Passes the addresses of the three routines, so each test above runs once per routine, and
// routine_name() puts inet, winhttp or object at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Each, RequestRoutines, testing::Values(&INET, &WINHTTP, &OBJECT),
                         routine_name);

}  // namespace
}  // namespace lanhe
