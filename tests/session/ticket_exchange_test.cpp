// The ticket exchange and the init request against a local stand-in service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixture.h"

namespace lanhe::testing {
namespace {

const std::string TICKETS = "/cgi-bin/mmwebwx-bin/webwxnewloginpage";
const std::string INIT = "/cgi-bin/mmwebwx-bin/webwxinit";
// The text is compared as GBK bytes, two to a character, because that is how the session hands it
// to the speaker.
const Text LOGIN_DONE = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6";  // 登陆成功

class TicketExchange : public SessionTest {
protected:
    // Puts recognisable old values into the tickets, so that a test can tell a ticket replaced
    // from one kept. TicketReplies also calls this by hand before each case, so it has to set
    // again whatever a sign-in may change there.
    void SetUp() override {
        session.redirect_uri =
            "https://" + service.primary() + TICKETS + "?ticket=T1&uuid=U&lang=zh_CN&scan=1";
        session.cookie_text = "mm_lang=zh_CN";
        session.skey = "old skey";
        session.wxsid = "old sid";
        session.wxuin = "old uin";
        session.pass_ticket = "old ticket";
    }
};

// `skey` is read only when the case signs in; the refused cases leave it null.
struct TicketCase {
    const char* reply;
    bool signed_in;
    const char* skey;  // stored when signed in
};

TEST_F(TicketExchange, TicketReplies) {
    // A sign-in needs ret to be exactly "0": "00" and a missing ret are refusals. A reply without
    // a skey still signs in, and the skey becomes empty instead of keeping the old one. Percent
    // signs are kept as they come, so "p%2Bt" is not decoded, while a line break, a space or an &
    // in a ticket refuses the whole reply.
    const TicketCase cases[] = {
        {"<error><ret>0</ret><message></message><skey>@crypt_1%2</skey><wxsid>s@d</wxsid>"
         "<wxuin>123</wxuin><pass_ticket>p%2Bt</pass_ticket><isgrayscale>1</isgrayscale></error>",
         true, "@crypt_1%2"},
        {"<error><ret>0</ret><wxsid>s@d</wxsid><wxuin>123</wxuin><pass_ticket>p%2Bt"
         "</pass_ticket></error>",
         true, ""},
        {"<error><ret>1203</ret><message>refused</message></error>", false, nullptr},
        {"<error><ret>00</ret><skey>x</skey></error>", false, nullptr},
        {"<error><skey>x</skey></error>", false, nullptr},
        {"", false, nullptr},
        // Tickets that would break every later address or body are no sign-in.
        {"<error><ret>0</ret><skey>@crypt\r\nX: y</skey><wxsid>s@d</wxsid></error>", false,
         nullptr},
        {"<error><ret>0</ret><skey>k</skey><pass_ticket>p t</pass_ticket></error>", false, nullptr},
        {"<error><ret>0</ret><wxuin>1&amp;x=2</wxuin></error>", false, nullptr},
    };
    for (const TicketCase& c : cases) {
        SetUp();
        // What was spoken adds up over the cases, so without this the success of an earlier case
        // would be found in a later one.
        spoken.clear();
        service.answer(TICKETS, c.reply);
        EXPECT_EQ(session.complete_login(), c.signed_in) << c.reply;
        if (c.signed_in) {
            EXPECT_EQ(session.skey, c.skey);
            EXPECT_EQ(session.wxsid, "s@d");
            EXPECT_EQ(session.wxuin, "123");
            EXPECT_EQ(session.pass_ticket, "p%2Bt");
            // Compared as a whole list: the success is spoken once, and nothing else with it.
            EXPECT_EQ(spoken, std::vector<Text>{LOGIN_DONE});
        } else {
            // Nothing is stored from a refused reply, not even its sound parts: the case with a
            // line break in the skey also brings the wxsid "s@d", which must not replace the old
            // one.
            EXPECT_EQ(session.skey, "old skey") << c.reply;
            EXPECT_EQ(session.wxsid, "old sid");
            EXPECT_EQ(session.wxuin, "old uin");
            EXPECT_EQ(session.pass_ticket, "old ticket");
            EXPECT_TRUE(spoken.empty());
        }
    }
}

TEST_F(TicketExchange, AsksTheAddressAsGivenWithoutFollowingARedirect) {
    service.on(TICKETS, [](const httplib::Request&, httplib::Response& response) {
        // The tickets come in the body of the redirect itself, so a client that followed Location
        // would lose them.
        response.status = 301;
        response.set_header("Location", "/elsewhere");
        response.set_header("Set-Cookie", "wxuin=123; Domain=127.0.0.1; Path=/; Secure");
        response.set_header("Set-Cookie", "mm_lang=deleted; Path=/");
        response.set_content("<error><ret>0</ret><skey>k</skey></error>", "text/plain");
    });
    EXPECT_TRUE(session.complete_login());

    const auto seen = service.requests();
    // A second request would be the one to /elsewhere.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path + "?" + seen[0].query, TICKETS + "?ticket=T1&uuid=U&lang=zh_CN&scan=1");
    EXPECT_EQ(seen[0].header("Cookie"), "mm_lang=zh_CN");
    // Of the cookies set above only the name and value are kept. The old mm_lang is gone because
    // the value "deleted" removes a cookie instead of storing that word.
    EXPECT_EQ(session.cookie_text, "wxuin=123");
}

// The three pairs of SyncKey are stored as "1_100|2_200|3_300", Key and Val joined by an
// underscore and the pairs by bars.
const char* INIT_REPLY = R"({"BaseResponse":{"Ret":0,"ErrMsg":""},"Count":1,
  "User":{"Uin":123,"UserName":"@me01","NickName":"店主","HeadImgUrl":"/x"},
  "SyncKey":{"Count":3,"List":[{"Key":1,"Val":100},{"Key":2,"Val":200},{"Key":3,"Val":300}]},
  "SKey":"@crypt"})";

using InitSession = SessionTest;

TEST_F(InitSession, ReadsTheUserAndTheSyncKey) {
    sign_in_on(service.primary());
    service.answer(INIT, INIT_REPLY);
    Text nick;
    session.init_session(nick);
    EXPECT_EQ(nick, "\xB5\xEA\xD6\xF7");  // 店主
    EXPECT_EQ(session.nick_name, nick);
    EXPECT_EQ(session.user_name, "@me01");
    EXPECT_EQ(session.sync_key, "1_100|2_200|3_300");
}

// An empty list must not wipe the stored key, or the next sync would send a request with no pair
// in it.
TEST_F(InitSession, AFreshKeyReplacesAnOldOneAndNoKeyKeepsIt) {
    sign_in_on(service.primary());
    session.sync_key = "9_900";
    service.answer(INIT, INIT_REPLY);
    Text nick;
    session.init_session(nick);
    EXPECT_EQ(session.sync_key, "1_100|2_200|3_300");

    service.answer(INIT, R"({"SyncKey":{"Count":0,"List":[]}})");
    session.init_session(nick);
    EXPECT_EQ(session.sync_key, "1_100|2_200|3_300");
}

TEST_F(InitSession, AReplyWithoutMembersLeavesThemEmpty) {
    const char* replies[] = {"", "not json", R"({"User":{},"SyncKey":{"Count":0,"List":[]}})",
                             R"({"SyncKey":{}})"};
    for (const char* reply : replies) {
        // A new session for each reply, so that an empty member cannot be hidden by what an
        // earlier reply left. It is not signed in; only its host is set, so that the request
        // reaches the local service.
        WxSession fresh(service.hosts(), service.http(), clock, [](const Text&) {});
        fresh.session_host = service.primary();
        service.answer(INIT, reply);
        // Starts filled, so that an empty nick afterwards shows that the call cleared it.
        Text nick = "before";
        fresh.init_session(nick);
        EXPECT_EQ(nick, "") << reply;
        EXPECT_EQ(fresh.user_name, "") << reply;
        EXPECT_EQ(fresh.sync_key, "") << reply;
    }
}

TEST_F(InitSession, AReplyPastTheLimitsIsNoAnswer) {
    // Each reply names a readable user, and the nick must stay empty all the same: one bad part
    // turns down the whole reply. In the last one the sync key is sound, and it is a deeply nested
    // member beside it that does so.
    const std::string replies[] = {
        R"({"User":{"UserName":"@me","NickName":"x"},"SyncKey":{"List":")" +
            std::string(1 << 20, '1') + "\"}}",
        R"({"User":{"UserName":"@me","NickName":"x"},"SyncKey":{"List":[{"Key":1,"Val":"1 2"}]}})",
        R"({"User":{"UserName":"@me","NickName":"x"},"Deep":)" + std::string(60000, '[') +
            std::string(60000, ']') + R"(,"SyncKey":{"List":[{"Key":1,"Val":1}]}})",
    };
    for (const std::string& reply : replies) {
        WxSession fresh(service.hosts(), service.http(), clock, [](const Text&) {});
        fresh.session_host = service.primary();
        service.answer(INIT, reply);
        Text nick = "before";
        fresh.init_session(nick);
        EXPECT_EQ(nick, "") << reply.substr(0, 60);
        EXPECT_EQ(fresh.sync_key, "") << reply.substr(0, 60);
    }
}

// The headers come in two blocks chosen by the host. This one has Connection and a JSON
// Content-Type but no Origin; the block for other hosts, tested next, has it the other way round.
TEST_F(InitSession, SendsTheWebHostBlockOnTheWebHost) {
    sign_in_on(service.primary());
    service.answer(INIT, INIT_REPLY);
    Text nick;
    session.init_session(nick);

    const SeenRequest seen = only_request(INIT);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.host, service.primary());
    EXPECT_TRUE(matches(seen.query, "r=-[0-9]{9}&lang=zh_CN&pass_ticket=PT%2Bq")) << seen.query;
    // Uin goes out in quotes here, while the sync request sends the same number bare.
    EXPECT_TRUE(matches(seen.body, R"(\{"BaseRequest":\{"Uin":"2147483648","Sid":"Sid\+/=x",)"
                                   R"("Skey":"@crypt_ab12","DeviceID":"e[0-9]{15}"\}\})"))
        << seen.body;
    EXPECT_EQ(seen.header("Connection"), "keep-alive");
    EXPECT_EQ(seen.header("Accept"), "application/json, text/plain, */*");
    EXPECT_EQ(seen.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/51.0.2704.63 Safari/537.36");
    EXPECT_EQ(seen.header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(seen.header("Referer"), "https://" + service.primary() + "/");
    EXPECT_EQ(seen.header("Origin"), "");
    EXPECT_EQ(seen.header("Cookie"), "wxuin=2147483648; wxsid=abc");
}

// Only the request changes with the host: the reply is read the same way, as the sync key at the
// end shows.
TEST_F(InitSession, SendsTheSecondaryBlockOnAnyOtherHost) {
    sign_in_on(service.secondary());
    service.answer(INIT, INIT_REPLY);
    Text nick;
    session.init_session(nick);

    const SeenRequest seen = only_request(INIT);
    EXPECT_EQ(seen.host, service.secondary());
    EXPECT_EQ(seen.header("Origin"), "https://" + service.secondary());
    EXPECT_EQ(seen.header("Referer"), "https://" + service.secondary() + "/?&lang=zh_CN");
    EXPECT_EQ(seen.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/55.0.2883.87 Safari/537.36");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.header("Connection"), "");
    EXPECT_EQ(session.sync_key, "1_100|2_200|3_300");
}

TEST_F(InitSession, TicketsWithQuotesStayInsideTheirStrings) {
    sign_in_on(service.primary());
    // Pasted into the body as it is, the quote would end the string early and the backslash would
    // start an escape.
    session.skey = R"(a"b\c)";
    session.wxsid = "s'1";
    service.answer(INIT, INIT_REPLY);
    Text nick;
    session.init_session(nick);

    // The parser throws on a body that is not valid JSON, which fails the test. Comparing the
    // parsed values then shows that the escaping gives back exactly the tickets set above.
    const auto body = nlohmann::ordered_json::parse(only_request(INIT).body);
    EXPECT_EQ(body["BaseRequest"]["Skey"], R"(a"b\c)");
    EXPECT_EQ(body["BaseRequest"]["Sid"], "s'1");
    EXPECT_EQ(body["BaseRequest"]["Uin"], "2147483648");
}

}  // namespace
}  // namespace lanhe::testing
