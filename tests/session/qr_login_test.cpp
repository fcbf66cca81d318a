// The QR code and the login polling against a local stand-in service.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace lanhe::testing {
namespace {

// Drives the two steps of a QR sign-in and checks the returned values, the session's fields and
// the requests the local service recorded. get_qr_code asks for the home page, then the login
// script, then the picture whose path comes from the script's uuid, while poll_login sends one
// request per call. Each test scripts the service's replies first, then calls the session and
// reads the record back. The fixture builds a new service and session for every test, but inside a
// table-driven test both are shared by all rows.
const std::string JSLOGIN = "/jslogin";
const std::string POLL = "/cgi-bin/mmwebwx-bin/login";

using QrLogin = SessionTest;

TEST_F(QrLogin, FetchesTheCodeWithTheHomePageCookies) {
    service.answer("/", "<html></html>",
                   {"wxuin=; Domain=127.0.0.1; Path=/; Secure", "mm_lang=zh_CN; Path=/; HttpOnly"});
    service.answer(JSLOGIN, "window.QRLogin.code = 200; window.QRLogin.uuid = \"Ab_c9==\";",
                   {"login_frequency=1; Path=/"});
    service.answer("/qrcode/Ab_c9==", "\x89PNG picture");
    session.cookie_text = "stale=1";

    Text uuid;
    const Bytes picture = session.get_qr_code(uuid);

    EXPECT_EQ(uuid, "Ab_c9==");
    EXPECT_EQ(Text(picture.begin(), picture.end()), "\x89PNG picture");
    // Cookies of a later reply go in front of those already held, so the script's login_frequency
    // stands before the two of the home page. Attributes such as Path and Secure are dropped, and
    // the "stale=1" set above is gone.
    EXPECT_EQ(session.cookie_text, "login_frequency=1; wxuin=; mm_lang=zh_CN");

    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/");
    // The old cookie text must already be out of use when the home page is asked for, not just
    // replaced by its reply.
    EXPECT_EQ(seen[0].header("Cookie"), "");
    EXPECT_EQ(seen[1].path, JSLOGIN);
    // The last number changes from run to run, so the query is matched as a pattern. The host goes
    // through literally() because its dots would otherwise match any character.
    EXPECT_TRUE(matches(
        seen[1].query,
        "appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" + literally(service.primary()) +
            "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=[0-9]{13}"))
        << seen[1].query;
    EXPECT_EQ(seen[1].header("Cookie"), "wxuin=; mm_lang=zh_CN");
    EXPECT_EQ(seen[2].path, "/qrcode/Ab_c9==");
    // The picture is fetched without cookies, although the session holds three by now.
    EXPECT_EQ(seen[2].header("Cookie"), "");
}

TEST_F(QrLogin, AFailedHomePageLeavesNoCookiesAndTheScriptStillGoesOut) {
    ServiceHosts hosts = service.hosts();
    // Only the web host is changed, so the script and the picture still reach the local service.
    hosts.web = "127.0.0.1:1";  // nothing listens there
    WxSession fresh(hosts, service.http(), clock, [](const Text&) {});
    fresh.cookie_text = "stale=1";
    service.answer(JSLOGIN, "window.QRLogin.code = 200; window.QRLogin.uuid = \"u1\";");
    service.answer("/qrcode/u1", "picture");

    Text uuid;
    EXPECT_FALSE(fresh.get_qr_code(uuid).empty());
    // The stale cookie is dropped even though no home page reply came to replace it.
    EXPECT_EQ(fresh.cookie_text, "");
    const SeenRequest script = only_request(JSLOGIN);
    EXPECT_EQ(script.header("Cookie"), "");
    // The redirect address is built from the configured web host, whether or not that host
    // answered; the colon before the port stays unescaped.
    EXPECT_NE(script.query.find("redirect_uri=https%3A%2F%2F127.0.0.1:1%2F"), std::string::npos);
}

// One login script reply and what get_qr_code makes of it. A null qr_path means that no picture
// may be asked for.
struct ScriptCase {
    const char* reply;
    bool picture;
    const char* uuid;  // after the call; it starts as "old"
    const char* qr_path;
};

TEST_F(QrLogin, LoginScriptReplies) {
    // Code 200 without a uuid still counts as success: the uuid becomes empty and the bare
    // "/qrcode/" is fetched. With any other outcome here the caller's uuid stays "old", even when
    // the reply carries one, as "x2" does.
    const ScriptCase cases[] = {
        {"window.QRLogin.code = 200; window.QRLogin.uuid = \"x1\";", true, "x1", "/qrcode/x1"},
        {"window.QRLogin.code = 200;", true, "", "/qrcode/"},
        {"window.QRLogin.code = 500; window.QRLogin.uuid = \"x2\";", false, "old", nullptr},
        {"", false, "old", nullptr},
    };
    service.answer("/qrcode/x1", "picture");
    service.answer("/qrcode/", "bare");
    for (const ScriptCase& c : cases) {
        service.answer(JSLOGIN, c.reply);
        // The service's record grows over all rows, so each row counts from where the previous one
        // ended.
        const std::size_t before = service.requests().size();
        Text uuid = "old";
        const Bytes picture = session.get_qr_code(uuid);
        EXPECT_EQ(!picture.empty(), c.picture) << c.reply;
        EXPECT_EQ(uuid, c.uuid) << c.reply;
        const auto seen = service.requests();
        if (c.qr_path) {
            // Home page, script and picture make three requests; a refused script stops after two.
            ASSERT_EQ(seen.size(), before + 3) << c.reply;
            EXPECT_EQ(seen.back().path, c.qr_path);
        } else {
            EXPECT_EQ(seen.size(), before + 2) << c.reply;
        }
    }
}

// One poll reply and its expected effects. The reply is a std::string, not a C string, because
// some rows hold zero bytes that must reach the service.
struct PollCase {
    std::string reply;
    int result;
    std::string avatar;  // after the call; it starts as "keep"
    bool on_secondary;   // for LOGIN_CONFIRMED: where the address points
};

// The earliest code in the reply decides: "408; 200" is waiting, and the 408 inside ticket=A408
// does not undo the 200 before it. A scanned reply always replaces the avatar, with nothing if it
// brings none, while the other results leave it alone. QUJD408A decodes to six bytes, the last of
// them zero, so the avatar must be compared with its length.
TEST_F(QrLogin, PollRepliesGiveTheCodeThatComesFirst) {
    const std::string web = "https://" + service.primary();
    const std::string web2 = "https://" + service.secondary();
    const PollCase cases[] = {
        {"window.code=408;", LOGIN_WAITING, "keep", false},
        {"window.code=201;window.userAvatar = 'data:img/jpg;base64,QUJD';", LOGIN_SCANNED, "ABC",
         false},
        {"window.code=201;", LOGIN_SCANNED, "", false},
        {"window.code=201;window.userAvatar = 'data:img/jpg;base64,QUJD408A';", LOGIN_SCANNED,
         std::string("ABC\xE3O\0", 6), false},
        {"window.code=400;", LOGIN_EXPIRED, "keep", false},
        {"", LOGIN_NO_CODE, "keep", false},
        // The reply counts only up to its first zero byte.
        {std::string("\0window.code=408;", 17), LOGIN_NO_CODE, "keep", false},
        {std::string("window.code=201;\0base64,QUJD'", 29), LOGIN_SCANNED, "", false},
        {"window.code=408; 200", LOGIN_WAITING, "keep", false},
        {"window.code=200;\nwindow.redirect_uri=\"" + web +
             "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=A408&uuid=u&lang=zh_CN&scan=1\";",
         LOGIN_CONFIRMED, "keep", false},
        {"window.code=200;\nwindow.redirect_uri=\"" + web2 +
             "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=B&uuid=u\";",
         LOGIN_CONFIRMED, "keep", true},
    };
    for (const PollCase& c : cases) {
        service.answer(POLL, c.reply);
        Text cookies;
        // Filled beforehand so that an avatar left untouched can be told from one that was
        // emptied.
        Bytes avatar{'k', 'e', 'e', 'p'};
        EXPECT_EQ(session.poll_login("u", cookies, avatar), c.result) << c.reply;
        EXPECT_EQ(Text(avatar.begin(), avatar.end()), c.avatar) << c.reply;
        if (c.result != LOGIN_CONFIRMED) {
            continue;
        }
        // A confirmed row has exactly two double quotes, and the address is what lies between the
        // first and the last.
        const std::size_t start = c.reply.find('"') + 1;
        EXPECT_EQ(session.redirect_uri, c.reply.substr(start, c.reply.rfind('"') - start));
        EXPECT_EQ(session.session_host, c.on_secondary ? service.secondary() : service.primary());
        // In both rows the push host follows the host of the redirect address, just as the session
        // host does.
        EXPECT_EQ(session.push_host, c.on_secondary ? service.secondary() : service.primary());
    }
}

TEST_F(QrLogin, PollingKeepsItsOwnCookies) {
    service.answer(POLL, "window.code=408;", {"q=2; Path=/"});
    // The session and the caller hold different cookies here, so a mix-up in either direction
    // would show: only p=1 may be sent, and q=2 may only land in the caller's text.
    session.cookie_text = "s=1";
    Text cookies = "p=1";
    Bytes avatar;
    session.poll_login("Ab_c9==", cookies, avatar);

    EXPECT_EQ(cookies, "q=2; p=1");
    EXPECT_EQ(session.cookie_text, "s=1");
    const SeenRequest seen = only_request(POLL);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("Cookie"), "p=1");
    // The uuid goes out as it is, with its "==" unescaped; r and _ vary between calls, so only
    // their length is checked.
    EXPECT_TRUE(matches(seen.query, "loginicon=true&uuid=Ab_c9==&tip=0&r=[0-9]{9}&_=[0-9]{13}"))
        << seen.query;
}

TEST_F(QrLogin, AWaitingReplyLeavesTheSessionAlone) {
    service.answer(POLL, "window.code=408;");
    // Values set beforehand, so that any write by the poll, even of an empty text, would be
    // noticed.
    session.redirect_uri = "https://before/x";
    session.session_host = "before";
    Text cookies;
    Bytes avatar;
    EXPECT_EQ(session.poll_login("u", cookies, avatar), LOGIN_WAITING);
    EXPECT_EQ(session.redirect_uri, "https://before/x");
    EXPECT_EQ(session.session_host, "before");
}

}  // namespace
}  // namespace lanhe::testing
