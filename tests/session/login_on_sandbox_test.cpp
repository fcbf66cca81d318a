// The whole web login, from the QR code to logout, against the sandbox, for the web host and
// for the secondary host; the requests are checked in the sandbox's own log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "http/http_settings.h"
#include "session/wx_session.h"
#include "support/sandbox_process.h"
#include "support/wait_until.h"
#include "text/encoding.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;

bool matches(const std::string& text, const std::string& pattern) {
    // regex_match needs the whole text to fit, so a parameter too many or too few fails the check.
    return std::regex_match(text, std::regex(pattern));
}

std::string literally(const std::string& text) {
    // Puts a backslash before each character that a regex would read as a sign, so "a.b" becomes
    // "a\.b" and matches only itself. Values taken from the session or the sandbox must pass
    // through here before they join a pattern.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The headers in the order sent, without the Content-Length that HTTP itself adds.
std::vector<std::pair<std::string, std::string>> sent_headers(const LoggedRequest& request) {
    // A list of pairs rather than a map keeps the order and any repeated header, and both count in
    // the comparison below.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : request.headers) {
        if (header.first != "Content-Length") {
            headers.push_back(header);
        }
    }
    return headers;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start < text.size();) {
        // With no separator left, find gives npos and min turns it into the text's end; start then
        // lands past the end and the loop stops. An empty text gives no items, and a separator at
        // the very end adds no empty one.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        items.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return items;
}

// Every cookie the service holds for the login is in the session's cookie text, as set.
void expect_cookies_of_login(const Text& cookie_text, const nlohmann::json& login) {
    // Whole items are compared, so a cookie "a=1" is not taken as present because "a=12" is. The
    // order is free, and the session may hold further cookies.
    const auto held = split(cookie_text, "; ");
    for (const std::string& item : split(login["cookies"].get<std::string>(), "; ")) {
        EXPECT_NE(std::find(held.begin(), held.end(), item), held.end())
            << item << " in " << cookie_text;
    }
}

// The "SyncKey" member that the sync body carries for a sync key text.
std::string sync_key_json(const std::string& key) {
    // For "1_100|2_200" the result is
    // "SyncKey":{"Count":2,"List":[{"Key":1,"Val":100},{"Key":2,"Val":200}]}, with the numbers
    // unquoted and the pairs in their old order.
    std::string list;
    int count = 0;
    for (const std::string& pair : split(key, "|")) {
        const std::size_t bar = pair.find('_');
        list += std::string(list.empty() ? "" : ",") + R"({"Key":)" + pair.substr(0, bar) +
                R"(,"Val":)" + pair.substr(bar + 1) + "}";
        ++count;
    }
    return R"("SyncKey":{"Count":)" + std::to_string(count) + R"(,"List":[)" + list + "]}";
}

// Gives each test a sandbox and a session of its own, as gtest builds a new fixture for every
// test. Tests drive the service's side through control(), call the session, and then read with
// next() what reached the service.
class SandboxTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a sandbox
    // that did not start.
    void SetUp() override { ASSERT_TRUE(sandbox.ready()); }

    // Called while the members are still being set up, to build the session, so it may read
    // nothing but the sandbox.
    ServiceHosts hosts() const {
        ServiceHosts hosts;
        hosts.web = sandbox.host("web");
        hosts.web_secondary = sandbox.host("web_secondary");
        hosts.login = sandbox.host("login");
        hosts.qr = sandbox.host("qr");
        hosts.push = sandbox.host("push");
        hosts.push_secondary = sandbox.host("push_secondary");
        return hosts;
    }

    SandboxControl& control() { return sandbox.control(); }

    // The next request of the log whose path ends with `path_end`.
    LoggedRequest next(const std::string& path_end) {
        // Only entries after seen_up_to are searched, and the one found becomes the new mark.
        // Calls must therefore follow the order of the log: once a later request is found, earlier
        // ones are out of reach.
        const auto found = control().requests_to(path_end, seen_up_to);
        EXPECT_FALSE(found.empty()) << path_end;
        // ASSERT cannot be used in a function that returns a value, so an empty request goes back
        // instead and front() is not called on an empty list.
        if (found.empty()) {
            return {};
        }
        seen_up_to = found.front().seq;
        return found.front();
    }

    // Polls until the login reaches `wanted`, as the login screen does.
    void poll_until(int wanted) {
        for (int tries = 0; tries < 20; ++tries) {
            const int result = session.poll_login(uuid, polling_cookies, avatar);
            if (result == wanted) {
                return;
            }
            // Waiting and scanned are the only steps allowed on the way; another result, such as
            // an expired code, fails at once instead of using up the 20 tries. As `wanted` is
            // tested first, it may itself be LOGIN_SCANNED.
            ASSERT_TRUE(result == LOGIN_WAITING || result == LOGIN_SCANNED) << result;
        }
        FAIL() << "no " << wanted;
    }

    // Brings the session to a signed-in state in the order the login needs: get_qr_code fills the
    // uuid that confirm and polling use, the confirmed poll comes before complete_login, and
    // init_session comes last. `host` is the sandbox's name for a host, such as "web", not its
    // address.
    void sign_in(const std::string& host) {
        ASSERT_FALSE(session.get_qr_code(uuid).empty());
        // Polling works on its own copy of the cookies, taken once the QR code request has set
        // them.
        polling_cookies = session.get_cookies();
        ASSERT_TRUE(control().confirm(host, uuid));
        poll_until(LOGIN_CONFIRMED);
        ASSERT_TRUE(session.complete_login());
        Text nick;
        session.init_session(nick);
    }

    // Static, because it supplies the options of the first member, before the rest of the fixture
    // exists.
    static SandboxOptions quick() {
        SandboxOptions options;
        options.hold_ms = 300;
        return options;
    }

    // Must stay above the session, which takes its hosts and CA file from here. Members are
    // destroyed in reverse order, so the session is also gone before the sandbox is.
    SandboxProcess sandbox{quick()};
    std::vector<Text> spoken;
    SystemClock clock;
    // Declared after the clock and the list of phrases too, since it is given the one and its
    // callback writes to the other.
    WxSession session{hosts(),
                      {.ca_file = sandbox.ca_path(), .inet_limits = INET_LIMITS},
                      clock,
                      [this](const Text& phrase) { spoken.push_back(phrase); }};
    Text uuid;
    Text polling_cookies;
    Bytes avatar;
    long seen_up_to = 0;
};

// The parameter is plain text so that one fixture serves two suites: host names for the whole
// login, and retcodes for the lost sessions.
class SandboxSession : public SandboxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SandboxSession, TheWholeLoginToLogout) {
    const std::string host_name = GetParam();
    // The parameter decides which host the login is confirmed for, and so which session host, push
    // host and headers are expected later. The steps before the confirmation go to the same hosts
    // in both runs.
    const bool on_web = host_name == "web";
    const std::string web = sandbox.host("web");
    const std::string host = sandbox.host(host_name);
    const std::string push = sandbox.host(on_web ? "push" : "push_secondary");

    // The QR code.
    const Bytes picture = session.get_qr_code(uuid);
    // The size is asserted first because the next line reads the first four bytes, where a PNG has
    // its signature.
    ASSERT_GE(picture.size(), 8u);
    EXPECT_EQ(Text(picture.begin(), picture.begin() + 4), "\x89PNG");
    EXPECT_EQ(uuid, control().latest_uuid());
    EXPECT_FALSE(session.cookie_text.empty());
    const LoggedRequest home = next("/");
    EXPECT_EQ(home.listener, "web");
    // The first request of a new session has no cookies to send yet.
    EXPECT_FALSE(home.has_header("Cookie"));
    const LoggedRequest script = next("/jslogin");
    // The redirect address names the web host in both runs, since at this point nothing has chosen
    // the secondary one.
    EXPECT_TRUE(matches(script.query, "appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" +
                                          literally(web) +
                                          "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage"
                                          "&fun=new&lang=zh_CN&_=[0-9]{13}"))
        << script.query;
    const LoggedRequest qr = next("/qrcode/" + uuid);
    EXPECT_FALSE(qr.has_header("Cookie"));

    // Polling: waiting, scanned, confirmed.
    polling_cookies = session.get_cookies();
    // Nobody has scanned the code yet, so this poll comes back as waiting once the sandbox stops
    // holding it.
    EXPECT_EQ(session.poll_login(uuid, polling_cookies, avatar), LOGIN_WAITING);
    ASSERT_TRUE(control().scan(uuid));
    poll_until(LOGIN_SCANNED);
    // The avatar comes with the scanned result; FF D8 is how a JPEG begins.
    ASSERT_GE(avatar.size(), 3u);
    EXPECT_EQ(avatar[0], 0xFF);
    EXPECT_EQ(avatar[1], 0xD8);
    // The mark still stands at the QR code, so this finds the first poll, the one that was
    // waiting.
    const LoggedRequest poll = next("/cgi-bin/mmwebwx-bin/login");
    EXPECT_TRUE(matches(poll.query,
                        "loginicon=true&uuid=" + literally(uuid) + "&tip=0&r=[0-9]{9}&_=[0-9]{13}"))
        << poll.query;
    EXPECT_EQ(poll.header("Cookie"), session.cookie_text);
    ASSERT_TRUE(control().confirm(host_name, uuid));
    poll_until(LOGIN_CONFIRMED);
    EXPECT_EQ(session.session_host, host);
    EXPECT_EQ(session.push_host, push);
    // How many polls it took differs from run to run, so the mark jumps to the end of the log and
    // the checks below see only what follows.
    seen_up_to = control().requests().back().seq;

    // Tickets.
    const Text cookies_before_tickets = session.cookie_text;
    ASSERT_TRUE(session.complete_login());
    // Comparing the whole list also shows that nothing else was spoken up to here.
    EXPECT_EQ(spoken, std::vector<Text>{"\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6"});
    // The sandbox's own record gives the expected values, so the tickets need not be fixed in the
    // test. This is a copy; where cookies are checked, the status is asked for again.
    const auto login = control().status()["login"];
    EXPECT_EQ(session.skey, login["skey"].get<std::string>());
    EXPECT_EQ(session.wxsid, login["wxsid"].get<std::string>());
    EXPECT_EQ(session.wxuin, login["wxuin"].get<std::string>());
    EXPECT_EQ(session.pass_ticket, login["pass_ticket"].get<std::string>());
    const LoggedRequest tickets = next("/webwxnewloginpage");
    // The address rebuilt from the log must equal redirect_uri, which shows that it was followed
    // without any change to its escapes or parameters.
    EXPECT_EQ("https://" + tickets.host + tickets.path + "?" + tickets.query, session.redirect_uri);
    EXPECT_EQ(tickets.header("Cookie"), cookies_before_tickets);
    expect_cookies_of_login(session.cookie_text, control().status()["login"]);

    // Init.
    Text cookies_before = session.cookie_text;
    Text nick;
    session.init_session(nick);
    EXPECT_EQ(gbk_to_utf8(nick), "澜禾测试商户");
    EXPECT_EQ(session.user_name, login["user_name"].get<std::string>());
    EXPECT_TRUE(matches(session.sync_key, "[0-9]+_[0-9]+(\\|[0-9]+_[0-9]+)*")) << session.sync_key;
    const LoggedRequest init = next("/webwxinit");
    EXPECT_EQ(init.method, "POST");
    EXPECT_EQ(init.host, host);
    EXPECT_TRUE(
        matches(init.query, "r=-[0-9]{9}&lang=zh_CN&pass_ticket=" + literally(session.pass_ticket)))
        << init.query;
    // Uin is a quoted string in this body, while the sync body further down carries it as a bare
    // number. The closing braces in the pattern rule out a member after BaseRequest.
    EXPECT_TRUE(matches(init.body, R"(\{"BaseRequest":\{"Uin":")" + literally(session.wxuin) +
                                       R"(","Sid":")" + literally(session.wxsid) + R"(","Skey":")" +
                                       literally(session.skey) +
                                       R"(","DeviceID":"e[0-9]{15}"\}\})"))
        << init.body;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::string web2 = sandbox.host("web_secondary");
    // The two hosts get different header sets, not one set with another Host: User-Agent, Accept,
    // Content-Type and the order all differ, and Origin is sent to the secondary host only.
    const Headers block = on_web
                              ? Headers{{"Host", web},
                                        {"Connection", "keep-alive"},
                                        {"Accept", "application/json, text/plain, */*"},
                                        {"User-Agent",
                                         "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, "
                                         "like Gecko) Chrome/51.0.2704.63 Safari/537.36"},
                                        {"Content-Type", "application/json;charset=UTF-8"},
                                        {"Referer", "https://" + web + "/"},
                                        {"Accept-Language", "zh-cn"},
                                        {"Cookie", cookies_before}}
                              : Headers{{"Host", web2},
                                        {"Origin", "https://" + web2},
                                        {"Referer", "https://" + web2 + "/?&lang=zh_CN"},
                                        {"User-Agent",
                                         "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, "
                                         "like Gecko) Chrome/55.0.2883.87 Safari/537.36"},
                                        {"Accept", "*/*"},
                                        {"Accept-Language", "zh-cn"},
                                        {"Content-Type", "application/x-www-form-urlencoded"},
                                        {"Cookie", cookies_before}};
    EXPECT_EQ(sent_headers(init), block);
    expect_cookies_of_login(session.cookie_text, control().status()["login"]);
    EXPECT_EQ(session.cookie_text.find("wxloadtime="), Text::npos) << session.cookie_text;

    // A sync check with nothing new, then one with a receipt waiting.
    int flag = 5;
    cookies_before = session.cookie_text;
    EXPECT_TRUE(session.sync_check(flag));
    EXPECT_EQ(flag, 0);
    LoggedRequest check = next("/synccheck");
    EXPECT_EQ(check.listener, on_web ? "push" : "push_secondary");
    EXPECT_EQ(check.host, push);
    Text escaped_skey = session.skey;
    // The check sends the "@" of skey as %40, while the sync and logout queries below carry skey
    // as it is.
    escaped_skey = std::regex_replace(escaped_skey, std::regex("@"), "%40");
    EXPECT_TRUE(matches(
        check.query, "r=[0-9]{13}&skey=" + literally(escaped_skey) +
                         "&sid=" + literally(url_encode(session.wxsid, true, true)) +
                         "&uin=" + literally(session.wxuin) + "&deviceid=e[0-9]{15}&synckey=" +
                         literally(std::regex_replace(session.sync_key, std::regex("\\|"), "%7C")) +
                         "&_=[0-9]{13}"))
        << check.query;
    EXPECT_EQ(check.header("Referer"), "https://" + host + "/");
    EXPECT_EQ(check.header("Cookie"), cookies_before);

    // With a receipt waiting, the next check gives the flag 1, but the message itself arrives only
    // with sync_messages.
    ASSERT_FALSE(control().push_receipt(1, "12.50", "谢谢").empty());
    EXPECT_TRUE(session.sync_check(flag));
    EXPECT_EQ(flag, 1);
    // Moves the mark past the second check and fails if it was not logged.
    next("/synccheck");

    // The sync.
    const Text key_before = session.sync_key;
    cookies_before = session.cookie_text;
    std::vector<SyncMessage> messages;
    EXPECT_TRUE(session.sync_messages(messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].msg_type, "49");
    EXPECT_EQ(messages[0].from_other, 1);
    EXPECT_NE(gbk_to_utf8(messages[0].content).find("12.50"), std::string::npos);
    EXPECT_NE(session.sync_key, key_before);
    const LoggedRequest sync = next("/webwxsync");
    EXPECT_EQ(sync.host, host);
    EXPECT_EQ(sync.query, "sid=" + session.wxsid + "&skey=" + session.skey +
                              "&pass_ticket=" + session.pass_ticket);
    EXPECT_EQ(sync.header("Cookie"), cookies_before);
    EXPECT_TRUE(matches(sync.body, R"(\{"BaseRequest":\{"Uin":)" + literally(session.wxuin) +
                                       R"(,"Sid":")" + literally(session.wxsid) + R"(","Skey":")" +
                                       literally(session.skey) + R"(","DeviceID":"e[0-9]{15}"\},)" +
                                       literally(sync_key_json(key_before)) +
                                       R"(,"rr":-1728[0-9]{6}\})"))
        << sync.body;
    expect_cookies_of_login(session.cookie_text, control().status()["login"]);

    // A picture message brings its picture along.
    ASSERT_FALSE(control().push(nlohmann::json{{"kind", "picture"}}).empty());
    EXPECT_TRUE(session.sync_check(flag));
    EXPECT_EQ(flag, 1);
    // The list still holds the receipt from the last sync; a size of 1 afterwards shows that it is
    // replaced, not added to.
    session.sync_messages(messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].image.empty());
    // Nothing in this test asks for the picture, so the request comes from within the session's
    // own sync.
    const LoggedRequest image = next("/webwxgetmsgimg");
    EXPECT_TRUE(
        matches(image.query, "&MsgID=[0-9]+&skey=" + literally(escaped_skey) + "&type=slave"))
        << image.query;

    // Logout.
    cookies_before = session.cookie_text;
    session.logout();
    const LoggedRequest logout = next("/webwxlogout");
    EXPECT_EQ(logout.method, "POST");
    EXPECT_EQ(logout.host, host);
    // The logout splits its values: skey goes in the query, sid and uin in a form body.
    EXPECT_EQ(logout.query, "redirect=1&type=0&skey=" + session.skey);
    EXPECT_EQ(logout.body, "sid=" + session.wxsid + "&uin=" + session.wxuin);
    EXPECT_EQ(logout.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logout.header("Cookie"), cookies_before);
    EXPECT_EQ(control().status()["login"]["state"], "logged_out");

    // The count makes the test fail, and the loop then adds a failure for each violation, so that
    // the output names its path and cause.
    EXPECT_EQ(control().violation_count(), 0);
    for (const Violation& violation : control().violations()) {
        ADD_FAILURE() << violation.path << ": " << violation.what;
    }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, SandboxSession, ::testing::Values("web", "web_secondary"));

using SandboxLoss = SandboxSession;

TEST_P(SandboxLoss, EachRetcodeOfALostSessionEndsIt) {
    // The parameter is the retcode here, so the host is fixed to "web".
    sign_in("web");
    ASSERT_TRUE(control().disconnect(std::stoi(GetParam())));
    // An odd start value shows that a lost session leaves the flag as it was; the loss is told by
    // the false result alone.
    int flag = 3;
    EXPECT_FALSE(session.sync_check(flag));
    EXPECT_EQ(flag, 3);
}

// gtest ties parameters to a suite name, so the alias SandboxLoss keeps these codes from being run
// as host names in the login test.
INSTANTIATE_TEST_SUITE_P(Retcodes, SandboxLoss, ::testing::Values("1100", "1101", "1102"));

TEST_F(SandboxTest, AnExpiredCodeAsksForAFreshOne) {
    ASSERT_FALSE(session.get_qr_code(uuid).empty());
    polling_cookies = session.get_cookies();
    // Expired on the service's side, so the test need not wait for the code to run out.
    ASSERT_TRUE(control().expire_qr(uuid));
    EXPECT_EQ(session.poll_login(uuid, polling_cookies, avatar), LOGIN_EXPIRED);

    const Text old_uuid = uuid;
    // The same session can ask again without a reset, and the call puts the new uuid over the old
    // one.
    ASSERT_FALSE(session.get_qr_code(uuid).empty());
    EXPECT_NE(uuid, old_uuid);
}

TEST_F(SandboxTest, WrongTicketsLoseTheSession) {
    sign_in("web");
    // Changed only after a complete sign-in, so the false result comes from the wrong ticket and
    // not from an unfinished login.
    session.skey = "@crypt_not_ours";
    int flag = 0;
    EXPECT_FALSE(session.sync_check(flag));
}

// The sign-out goes out at once, not after the check it interrupts: the service sees it while
// the check is still held, and it is what ends the check.
TEST_F(SandboxTest, LogoutDuringAHeldSyncCheckReachesTheServiceWhileTheCheckIsHeld) {
    sign_in("web");
    // Far longer than the test should take, so a check that ends early was ended by the logout and
    // not by its own timeout.
    ASSERT_TRUE(control().set_hold(20000, 20000));
    // Taken before the check starts, so the requests of the sign-in are left out of the searches
    // below.
    const long before = control().requests().back().seq;
    // The check blocks while it is held, so it needs its own thread; from here on two threads use
    // the session at once.
    auto monitor = std::async(std::launch::async, [this] {
        int flag = 0;
        return session.sync_check(flag);
    });
    // The logout must not start before the service has the check, or it would interrupt nothing.
    ASSERT_TRUE(control().wait_for_request("/synccheck", 5s, before));

    std::thread quit([this] { session.logout(); });
    quit.join();
    // A check cut short by the user's own logout counts as true, not as a lost session.
    EXPECT_TRUE(monitor.get());
    // The sign-out ends the client's wait at once; the sandbox answers the check as it wakes.
    std::vector<LoggedRequest> checks;
    // replied_ms stays 0 until the sandbox has answered, so the loop waits for that. Asking for
    // exactly one entry also shows that the session did not send the check again.
    ASSERT_TRUE(test::wait_until([&] {
        checks = control().requests_to("/synccheck", before);
        return checks.size() == 1 && checks[0].replied_ms != 0;
    }));
    const auto logouts = control().requests_to("/webwxlogout", before);
    ASSERT_EQ(logouts.size(), 1u);
    // The check was answered no earlier than the logout arrived, so the logout did reach the
    // service while the check was open.
    EXPECT_GE(checks[0].replied_ms, logouts[0].received_ms);
    EXPECT_EQ(control().violation_count(), 0);
}

}  // namespace
}  // namespace lanhe::testing
