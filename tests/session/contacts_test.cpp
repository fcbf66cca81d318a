// The contacts of the init and the look-up of a sender, against a local stand-in service.
#include <gtest/gtest.h>

#include <string>

#include "session_fixture.h"
#include "text/encoding.h"

namespace lanhe::testing {
namespace {

const std::string INIT = "/cgi-bin/mmwebwx-bin/webwxinit";
const std::string LOOK_UP = "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact";

using Contacts = SessionTest;

TEST_F(Contacts, TheInitKeepsItsContactsAsTheServiceDescribesThem) {
    sign_in_on(service.primary());
    service.answer(INIT, R"({"BaseResponse":{"Ret":0},"Count":2,"ContactList":[
        {"UserName":"@pay","NickName":"微信支付","Alias":"","VerifyFlag":24},
        {"UserName":"@friend","NickName":"老顾客","Alias":"lgk","VerifyFlag":0}],
        "User":{"UserName":"@me01","NickName":"店主"},"SyncKey":{"Count":0,"List":[]}})");
    Text nick;
    session.init_session(nick);
    // ASSERT, not EXPECT, because the lines below index both entries.
    ASSERT_EQ(session.init_contacts.size(), 2u);
    EXPECT_EQ(session.init_contacts[0].user_name, "@pay");
    // The reply is UTF-8 but the session keeps its texts in GBK, so the expected name is converted
    // too.
    EXPECT_EQ(session.init_contacts[0].nick_name, gbk("微信支付"));
    EXPECT_EQ(session.init_contacts[0].verify_flag, 24);
    EXPECT_TRUE(session.init_contacts[0].is_official());
    EXPECT_EQ(session.init_contacts[1].alias, "lgk");
    EXPECT_FALSE(session.init_contacts[1].is_official());
}

TEST_F(Contacts, ALookUpIsTheWebClientsRequestAndReadsTheAnswer) {
    sign_in_on(service.primary());
    service.answer(LOOK_UP, R"({"BaseResponse":{"Ret":0,"ErrMsg":""},"Count":1,"ContactList":[
        {"UserName":"@pay","NickName":"微信支付","VerifyFlag":24}]})");
    // The result is optional: no value means no usable answer, while an empty list is still a
    // value.
    const auto contacts = session.look_up_contacts({"@pay"});
    ASSERT_TRUE(contacts);
    ASSERT_EQ(contacts->size(), 1u);
    EXPECT_EQ((*contacts)[0].nick_name, gbk("微信支付"));
    EXPECT_EQ((*contacts)[0].verify_flag, 24);

    const SeenRequest seen = only_request(LOOK_UP);
    EXPECT_EQ(seen.method, "POST");
    // The ticket goes out percent-encoded, its plus as %2B; the pattern also pins the order of the
    // parameters and the 13 digits of r.
    EXPECT_TRUE(matches(seen.query, R"(type=ex&r=[0-9]{13}&pass_ticket=PT%2Bq)")) << seen.query;
    // Uin is a bare number here, and 2147483648 is one more than a signed 32-bit integer holds.
    // Sid keeps its +, / and = as they are, since JSON needs no escape for them.
    EXPECT_TRUE(matches(
        seen.body, R"(\{"BaseRequest":\{"Uin":2147483648,"Sid":"Sid\+/=x","Skey":"@crypt_ab12",)"
                   R"("DeviceID":"e[0-9]{15}"\},"Count":1,)"
                   R"("List":\[\{"UserName":"@pay","EncryChatRoomId":""\}\]\})"))
        << seen.body;
    EXPECT_EQ(seen.header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(seen.header("Cookie"), "wxuin=2147483648; wxsid=abc");
}

TEST_F(Contacts, NoUsableAnswerIsNoValue) {
    sign_in_on(service.primary());
    // Four ways to fail: an empty body, a page that is not JSON, a Ret other than 0, and a
    // ContactList that is no array.
    for (const char* reply : {"", "<html>busy</html>", R"({"BaseResponse":{"Ret":1101}})",
                              R"({"BaseResponse":{"Ret":0},"ContactList":"x"})"}) {
        service.answer(LOOK_UP, reply);
        EXPECT_FALSE(session.look_up_contacts({"@pay"})) << reply;
    }
    // A name with a quote stays inside its string.
    service.answer(LOOK_UP, R"({"BaseResponse":{"Ret":0},"ContactList":[]})");
    EXPECT_TRUE(session.look_up_contacts({R"(@a"b)"}));
    // back() is the request just made, as the four failed look-ups above went to the same path.
    // The raw string holds a backslash before the quote, which is the JSON escape.
    EXPECT_NE(service.requests_for(LOOK_UP).back().body.find(R"("UserName":"@a\"b")"),
              std::string::npos);
}

}  // namespace
}  // namespace lanhe::testing
