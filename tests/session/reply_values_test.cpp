#include "session/reply_values.h"

#include <gtest/gtest.h>

#include "script/json_object.h"
#include "session/wx_session.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

struct CodeCase {
    const char* reply;
    int result;
};

TEST(FirstLoginCode, TheCodeThatComesFirstCounts) {
    const CodeCase cases[] = {
        {"window.code=408;", LOGIN_WAITING},
        {"window.code=201;window.userAvatar = 'data:img/jpg;base64,QUJD';", LOGIN_SCANNED},
        {"window.code=200;\nwindow.redirect_uri=\"https://h/x\";", LOGIN_CONFIRMED},
        {"window.code=400;", LOGIN_EXPIRED},
        // An avatar or an address that happens to hold another code after the real one.
        {"window.code=201;window.userAvatar = 'data:img/jpg;base64,x408y200z';", LOGIN_SCANNED},
        {"window.code=200;window.redirect_uri=\"https://h/?ticket=A408&uuid=1\";", LOGIN_CONFIRMED},
        {"window.code=408; 200", LOGIN_WAITING},
        {"201 and 200", LOGIN_SCANNED},
        {"", LOGIN_NO_CODE},
        {"window.code=;", LOGIN_NO_CODE},
        {"14082", LOGIN_WAITING},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(first_login_code(c.reply), c.result) << c.reply;
    }
}

TEST(DeviceId, IsTheLetterEAndFifteenDigits) {
    const Text id = make_device_id();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id[0], 'e');
    for (std::size_t i = 1; i < id.size(); ++i) {
        EXPECT_TRUE(id[i] >= '0' && id[i] <= '9') << id;
    }
}

// A NUL inside a message's content stays a NUL byte, the rest of the content with it; an
// escaped backslash before "u0000" is no NUL.
TEST(TextKeepingZeros, ANulDoesNotCutTheTextShort) {
    JsonObject reply;
    ASSERT_TRUE(
        reply.parse(gbk(R"({"A":"留言ab\u0000cd<br/>timestamp=1\u0000","B":"x\\u0000y","C":7,)"
                        R"("D":"plain \"quoted\""})")));
    EXPECT_EQ(text_keeping_zeros(reply, "A"),
              gbk("留言ab") + std::string("\0cd<br/>timestamp=1\0", 20));
    EXPECT_EQ(text_keeping_zeros(reply, "B"), "x\\u0000y");
    EXPECT_EQ(text_keeping_zeros(reply, "C"), "7");
    EXPECT_EQ(text_keeping_zeros(reply, "D"), "plain \"quoted\"");
    EXPECT_EQ(text_keeping_zeros(reply, "missing"), "");
}

}  // namespace
}  // namespace lanhe
