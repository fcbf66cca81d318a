// The sync check and the sync against a local stand-in service.
#include <gtest/gtest.h>

#include <string>

#include "session/reply_limits.h"
#include "session/sync_reply.h"

#include "session_fixture.h"

namespace lanhe::testing {
namespace {

const std::string CHECK = "/cgi-bin/mmwebwx-bin/synccheck";
const std::string SYNC = "/cgi-bin/mmwebwx-bin/webwxsync";
const std::string PICTURE = "/cgi-bin/mmwebwx-bin/webwxgetmsgimg";

using SyncCheck = SessionTest;

// The flag starts as 7, a value no selector here gives, so an expected 7 means that sync_check
// must leave it untouched, while 0 or 1 must have been written by the call.
struct CheckCase {
    std::string reply;
    bool alive;
    int flag;  // after the call; it starts as 7
    bool replied;
};

// Selectors 2 and 6 raise the flag, 0 clears it and -1 leaves it alone. Retcodes 1100 to 1102 end
// the session without touching the flag; 1205 does not, and its selector still counts. 11011
// begins with 1101 but must not be taken for it. What cannot be read keeps the session alive, with
// the flag cleared and no reply noted. The last case begins with a good answer, so that only its
// length can turn it down.
TEST_F(SyncCheck, RetcodeAndSelector) {
    const CheckCase cases[] = {
        {R"(window.synccheck={retcode:"0",selector:"2"})", true, 1, true},
        {R"(window.synccheck={retcode:"0",selector:"0"})", true, 0, true},
        {R"(window.synccheck={retcode:"0",selector:"-1"})", true, 7, true},
        {R"(window.synccheck={retcode:"1101",selector:"2"})", false, 7, true},
        {R"(window.synccheck={retcode:"1100",selector:"0"})", false, 7, true},
        {R"(window.synccheck={retcode:"1102",selector:"0"})", false, 7, true},
        {R"(window.synccheck={retcode:"1205",selector:"0"})", true, 0, true},
        {R"(window.synccheck={retcode:"11011",selector:"6"})", true, 1, true},
        {"", true, 0, false},
        {"<html><body>502 Bad Gateway</body></html>", true, 0, false},
        {R"(window.synccheck={retcode:"0",selector:"2"})" + std::string(MAX_CHECK_REPLY_BYTES, ' '),
         true, 0, false},
    };
    // One session goes through all the cases, so a lost session in one must not carry over: the
    // 1205 case right after 1102 expects it alive again.
    sign_in_on(service.primary());
    for (const CheckCase& c : cases) {
        service.answer(CHECK, c.reply);
        int flag = 7;
        // Only the first 60 characters are printed on a failure, because the last case is padded
        // with MAX_CHECK_REPLY_BYTES spaces.
        EXPECT_EQ(session.sync_check(flag), c.alive) << c.reply.substr(0, 60);
        EXPECT_EQ(flag, c.flag) << c.reply.substr(0, 60);
        EXPECT_EQ(session.last_sync_check_replied(), c.replied) << c.reply.substr(0, 60);
    }
}

// The address carries the values percent-escaped: the @ of the skey becomes %40, the sid Sid+/=x
// becomes Sid%2B%2F%3Dx, and the bar between the two sync key pairs becomes %7C.
TEST_F(SyncCheck, SendsTheTicketsAndSyncKeyEscaped) {
    sign_in_on(service.primary());
    session.sync_key = "1_100|2_200";
    service.answer(CHECK, R"(window.synccheck={retcode:"0",selector:"0"})",
                   {"webwx_data_ticket=d1"});
    int flag = 0;
    session.sync_check(flag);

    const SeenRequest seen = only_request(CHECK);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.host, service.primary());
    EXPECT_TRUE(matches(seen.query,
                        "r=[0-9]{13}&skey=%40crypt_ab12&sid=Sid%2B%2F%3Dx"
                        "&uin=2147483648&deviceid=e[0-9]{15}"
                        "&synckey=1_100%7C2_200&_=[0-9]{13}"))
        << seen.query;
    EXPECT_EQ(seen.header("Referer"), "https://" + service.primary() + "/");
    // The request goes out with the cookies held before the call. The ticket set by the reply
    // shows only in cookie_text afterwards, put in front of the older ones.
    EXPECT_EQ(seen.header("Cookie"), "wxuin=2147483648; wxsid=abc");
    EXPECT_EQ(session.cookie_text, "webwx_data_ticket=d1; wxuin=2147483648; wxsid=abc");
    EXPECT_TRUE(session.last_sync_check_replied());
}

// Both the host asked and the Referer must follow the host signed in on; a Referer left at the
// primary host would fail here.
TEST_F(SyncCheck, OnTheSecondaryHostGoesToTheSecondaryPushHost) {
    sign_in_on(service.secondary());
    service.answer(CHECK, R"(window.synccheck={retcode:"0",selector:"0"})");
    int flag = 0;
    session.sync_check(flag);
    const SeenRequest seen = only_request(CHECK);
    EXPECT_EQ(seen.host, service.secondary());
    EXPECT_EQ(seen.header("Referer"), "https://" + service.secondary() + "/");
}

TEST_F(SyncCheck, AFailedRequestIsNoReply) {
    sign_in_on(service.primary());
    session.push_host = "127.0.0.1:1";  // nothing listens there
    // Starts raised, so that the 0 below is known to be written by the call. A failed request ends
    // like an unreadable reply: the session counts as alive, and only last_sync_check_replied
    // tells that nothing was heard.
    int flag = 1;
    EXPECT_TRUE(session.sync_check(flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(session.last_sync_check_replied());
}

using SyncMessages = SessionTest;

// Four messages, each for another path: one received, one sent by @me01 itself, one of type 37
// whose real sender stands in RecommendInfo, and a picture of type 3. The new sync key reads
// "1_101|2_201" once stored, so it differs from the "1_100|2_200" the test begins with.
const char* SYNC_REPLY = R"({"BaseResponse":{"Ret":0,"ErrMsg":""},"AddMsgCount":4,"AddMsgList":[
 {"MsgId":"111","FromUserName":"@pay","ToUserName":"@me01","MsgType":49,
  "Content":"&lt;msg&gt;&lt;appmsg&gt;收款金额：￥12.50&lt;/appmsg&gt;&lt;/msg&gt;",
  "RecommendInfo":{"UserName":"","NickName":"","Ticket":""}},
 {"MsgId":"222","FromUserName":"@me01","ToUserName":"@friend","MsgType":1,"Content":"hello",
  "RecommendInfo":{"UserName":"","NickName":"","Ticket":""}},
 {"MsgId":"333","FromUserName":"fmessage","ToUserName":"@me01","MsgType":37,"Content":"hi",
  "RecommendInfo":{"UserName":"@asker","NickName":"新朋友","Ticket":"v2_ticket@stranger"}},
 {"MsgId":"444","FromUserName":"@friend","ToUserName":"@me01","MsgType":3,
  "Content":"&lt;msg&gt;&lt;img length=\"1234\" /&gt;&lt;/msg&gt;",
  "RecommendInfo":{"UserName":"","NickName":"","Ticket":""}}],
 "SyncKey":{"Count":2,"List":[{"Key":1,"Val":101},{"Key":2,"Val":201}]}})";

TEST_F(SyncMessages, SendsTheSyncKeyAndTicketsInTheBody) {
    sign_in_on(service.primary());
    session.sync_key = "1_100|2_200";
    service.answer(SYNC, "{}");
    // Starts with three entries, so that an empty list afterwards proves the call cleared it
    // rather than only added nothing.
    std::vector<SyncMessage> messages(3);
    EXPECT_TRUE(session.sync_messages(messages));
    EXPECT_TRUE(messages.empty());

    const SeenRequest seen = only_request(SYNC);
    EXPECT_EQ(seen.method, "POST");
    // Here sid and skey go out unescaped, unlike in the sync check, where the same sid is sent as
    // Sid%2B%2F%3Dx.
    EXPECT_EQ(seen.query, "sid=Sid+/=x&skey=@crypt_ab12&pass_ticket=PT%2Bq");
    // The stored key "1_100|2_200" is split back into pairs: Count is 2 and each Key_Val becomes
    // an object with two numbers. Uin is a bare number here, while the init request sends it in
    // quotes.
    EXPECT_TRUE(matches(
        seen.body, R"(\{"BaseRequest":\{"Uin":2147483648,"Sid":"Sid\+/=x","Skey":"@crypt_ab12",)"
                   R"("DeviceID":"e[0-9]{15}"\},"SyncKey":\{"Count":2,"List":\[)"
                   R"(\{"Key":1,"Val":100\},\{"Key":2,"Val":200\}\]\},"rr":-1728[0-9]{6}\})"))
        << seen.body;
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.header("Cookie"), "wxuin=2147483648; wxsid=abc");
    EXPECT_EQ(session.sync_key, "1_100|2_200");  // the reply named none
}

// Splitting an empty key must give no pair at all, not one pair of empty values. The empty reply
// then leaves the key empty.
TEST_F(SyncMessages, AnEmptySyncKeyGivesAnEmptyList) {
    sign_in_on(service.primary());
    service.answer(SYNC, "");
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);
    EXPECT_NE(only_request(SYNC).body.find(R"("SyncKey":{"Count":0,"List":[]})"),
              std::string::npos);
    EXPECT_EQ(session.sync_key, "");
}

TEST_F(SyncMessages, HandsOutTheMessagesInOrder) {
    sign_in_on(service.primary());
    // A message whose sender is this user gets from_other 0, as messages[1] does below; the others
    // get 1. The name therefore has to be set before the sync.
    session.user_name = "@me01";
    session.sync_key = "1_100|2_200";
    service.answer(SYNC, SYNC_REPLY, {"webwx_data_ticket=d2; Domain=127.0.0.1"});
    service.answer(PICTURE, "JPEG bytes");
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);

    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].msg_type, "49");
    EXPECT_EQ(messages[0].from_user_name, "@pay");
    EXPECT_EQ(messages[0].to_user_name, "@me01");
    EXPECT_EQ(messages[0].from_other, 1);
    // The content is handed out still escaped, with &lt; and not <, so whoever reads it has to
    // look for the escaped form.
    EXPECT_NE(messages[0].content.find("&lt;appmsg&gt;"), Text::npos);
    EXPECT_TRUE(messages[0].image.empty());
    EXPECT_TRUE(messages[0].recommend_ticket.empty());

    EXPECT_EQ(messages[1].msg_type, "1");
    EXPECT_EQ(messages[1].from_other, 0);

    EXPECT_EQ(messages[2].msg_type, "37");
    // The sender is the UserName of RecommendInfo, not the "fmessage" that the message names in
    // FromUserName.
    EXPECT_EQ(messages[2].from_user_name, "@asker");
    // The UTF-8 name of the reply is handed out in GBK, two bytes a character: 新 becomes D0 C2.
    EXPECT_EQ(messages[2].recommend_nick_name, "\xD0\xC2\xC5\xF3\xD3\xD1");  // 新朋友
    EXPECT_EQ(messages[2].recommend_ticket, "v2_ticket@stranger");
    EXPECT_EQ(messages[2].from_other, 1);

    EXPECT_EQ(messages[3].msg_type, "3");
    EXPECT_EQ(Text(messages[3].image.begin(), messages[3].image.end()), "JPEG bytes");
    // Of the four messages only the one of type 3 leads to a picture request, and its MsgID is
    // that message's own.
    const SeenRequest picture = only_request(PICTURE);
    EXPECT_EQ(picture.query, "&MsgID=444&skey=%40crypt_ab12&type=slave");
    // The picture is asked for with the cookie the sync reply has just set, so cookies have to be
    // stored before the pictures are fetched. The Domain attribute is not sent back.
    EXPECT_EQ(picture.header("Cookie"), "webwx_data_ticket=d2; wxuin=2147483648; wxsid=abc");

    EXPECT_EQ(session.sync_key, "1_101|2_201");
}

// Each round starts with two old messages and the key "1_100": the messages must go and the key
// must stay. The last reply names a sync key with an empty list, which must not wipe the stored
// one.
TEST_F(SyncMessages, RepliesWithoutMessagesGiveAnEmptyList) {
    const char* replies[] = {"", "garbage", R"({"AddMsgList":[]})", R"({"AddMsgCount":0})",
                             R"({"AddMsgList":[],"SyncKey":{"Count":0,"List":[]}})"};
    sign_in_on(service.primary());
    session.sync_key = "1_100";
    for (const char* reply : replies) {
        service.answer(SYNC, reply);
        std::vector<SyncMessage> messages(2);
        EXPECT_TRUE(session.sync_messages(messages));
        EXPECT_TRUE(messages.empty()) << reply;
        EXPECT_EQ(session.sync_key, "1_100") << reply;
    }
    EXPECT_TRUE(service.requests_for(PICTURE).empty());
}

// The messages are of type 49, so a long list brings no picture requests with it. With a count of
// 0 the result is "[]".
std::string messages_of(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"MsgType":49,"Content":"x","FromUserName":"@x"})";
    return "[" + list + "]";
}

// Keys run from 0, and `value` goes in as raw JSON: 1 gives a number, "1 2" with its quotes a
// text. pairs_of(2) has the keys 0 and 1, both with the value 1.
std::string pairs_of(int count, const std::string& value = "1") {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"Key":)" + std::to_string(i) + R"(,"Val":)" +
                value + "}";
    return "[" + list + "]";
}

// Count stays 1 whatever the list holds. RepliesAtTheLimitsAreRead expects all its pairs back even
// so, which shows that the length of the list decides and not Count.
std::string sync_reply(const std::string& messages, const std::string& pairs = pairs_of(1)) {
    return R"({"AddMsgList":)" + messages + R"(,"SyncKey":{"Count":1,"List":)" + pairs + "}}";
}

struct HostileSync {
    const char* what;
    std::string reply;
};

// Replies past what the service ever sends are no answer at all: no message, the sync key
// kept as it was; and each is read at once rather than character by character.
TEST_F(SyncMessages, RepliesPastTheLimitsAreNoAnswer) {
    std::string members;
    // 40000 members named "0" to "39999", each an empty object: an object of this size must not be
    // walked through as if it were a list.
    for (int i = 0; i < 40000; ++i) members += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
    // Each reply breaks one rule and is sound otherwise, so it is known what turned it down. The
    // faulty sync keys come with one readable message, which must be dropped too: a reply is taken
    // whole or not at all. The value of 21 digits is one longer than the longest that
    // RepliesAtTheLimitsAreRead accepts. JSON allows spaces after the value, so the last case is
    // well formed and fails only by its size.
    const HostileSync cases[] = {
        {"a string for the list", sync_reply("\"" + std::string(2 << 20, 'x') + "\"")},
        {"an object for the list", sync_reply("{" + members + "}")},
        {"too many messages", sync_reply(messages_of(MAX_SYNC_MESSAGES + 1))},
        {"a deep value inside a message",
         sync_reply("[{\"MsgType\":49,\"Content\":" + std::string(60000, '[') +
                    std::string(60000, ']') + ",\"FromUserName\":\"@x\"}]")},
        {"a string for the sync key",
         sync_reply(messages_of(1), "\"" + std::string(1 << 20, '1') + "\"")},
        {"an object for the sync key", sync_reply(messages_of(1), "{\"0\":{\"Key\":1,\"Val\":1}}")},
        {"too many sync key pairs", sync_reply(messages_of(1), pairs_of(MAX_SYNC_KEY_PAIRS + 1))},
        {"a sync key value with a space", sync_reply(messages_of(1), pairs_of(1, "\"1 2\""))},
        {"a sync key value with a line break",
         sync_reply(messages_of(1), pairs_of(1, "\"1\\r\\n\""))},
        {"a sync key value too long",
         sync_reply(messages_of(1), pairs_of(1, std::string(21, '9')))},
        {"a reply too large", sync_reply(messages_of(1)) + std::string(MAX_REPLY_BYTES, ' ')},
    };
    sign_in_on(service.primary());
    for (const HostileSync& c : cases) {
        // Set again for each case, so that one reply wrongly taken does not fail the cases after
        // it as well. Taken, a reply with the default pair would leave "0_1" here.
        session.sync_key = "1_100";
        service.answer(SYNC, c.reply);
        std::vector<SyncMessage> messages(2);
        // The call still returns true: a reply that is no answer does not mean that the session is
        // lost.
        EXPECT_TRUE(session.sync_messages(messages));
        EXPECT_TRUE(messages.empty()) << c.what;
        EXPECT_EQ(session.sync_key, "1_100") << c.what;
    }
}

// The counterpart of the test above: each limit is met exactly, so a comparison off by one shows
// here. The value of 20 nines is larger than a 64-bit integer can hold, so it has to be carried as
// text to come back whole.
TEST_F(SyncMessages, RepliesAtTheLimitsAreRead) {
    sign_in_on(service.primary());
    service.answer(SYNC,
                   sync_reply(messages_of(MAX_SYNC_MESSAGES),
                              pairs_of(MAX_SYNC_KEY_PAIRS, "\"" + std::string(20, '9') + "\"")));
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(MAX_SYNC_MESSAGES));
    // The pairs are joined by bars, so there is one bar less than there are pairs.
    EXPECT_EQ(std::count(session.sync_key.begin(), session.sync_key.end(), '|'),
              MAX_SYNC_KEY_PAIRS - 1);
    EXPECT_TRUE(session.sync_key.ends_with("_99999999999999999999"));
}

// What the monitor hears of each reply: taken, or why not, with its size.
TEST_F(SyncMessages, EachReplyNotTakenSaysWhyAndHowLarge) {
    struct Case {
        const char* what;
        std::string reply;
        SyncReplyFault fault;
        std::size_t size;  // 0: the reply's own
    };
    const std::string ret_1205 = R"({"BaseResponse":{"Ret":1205},"AddMsgList":[]})";
    // Used for both sides of the size limit: filled up with spaces to exactly MAX_REPLY_BYTES it
    // is still taken, and with MAX_REPLY_BYTES spaces added it is too large.
    const std::string padded = sync_reply(messages_of(1));
    // The Ret of a lost session counts as taken, not as refused, while a Ret that is no number is
    // refused although the rest can be read. The reply past the limit has to stay last, because
    // the log text after the loop is checked against it.
    const Case cases[] = {
        {"a reply without BaseResponse", sync_reply(messages_of(1)), SyncReplyFault::none, 0},
        {"Ret 0", R"({"BaseResponse":{"Ret":0},"AddMsgList":[]})", SyncReplyFault::none, 0},
        {"a lost session's Ret", R"({"BaseResponse":{"Ret":1101}})", SyncReplyFault::none, 0},
        {"Ret 1205", ret_1205, SyncReplyFault::refused, 0},
        {"a Ret that is no number", R"({"BaseResponse":{"Ret":"x"}})", SyncReplyFault::refused, 0},
        {"no JSON", "<html>502</html>", SyncReplyFault::malformed, 0},
        {"an empty body", "", SyncReplyFault::malformed, 0},
        {"too many messages", sync_reply(messages_of(MAX_SYNC_MESSAGES + 1)),
         SyncReplyFault::malformed, 0},
        {"a reply at the limit", padded + std::string(MAX_REPLY_BYTES - padded.size(), ' '),
         SyncReplyFault::none, 0},
        {"a reply past the limit", padded + std::string(MAX_REPLY_BYTES, ' '),
         SyncReplyFault::too_large, padded.size() + MAX_REPLY_BYTES},
    };
    sign_in_on(service.primary());
    for (const Case& c : cases) {
        service.answer(SYNC, c.reply);
        std::vector<SyncMessage> messages;
        session.sync_messages(messages);
        const SyncReplyCheck check = session.last_sync_reply();
        EXPECT_EQ(check.fault, c.fault) << c.what;
        EXPECT_EQ(check.size, c.size ? c.size : c.reply.size()) << c.what;
    }
    EXPECT_EQ(sync_reply_fault_text(session.last_sync_reply()),
              std::to_string(padded.size() + MAX_REPLY_BYTES) + " bytes, over the limit of " +
                  std::to_string(MAX_REPLY_BYTES) + " bytes");
    // The sync is sent to session_host, whereas the sync check goes to push_host, so this is the
    // one to cut off here.
    session.session_host = "127.0.0.1:1";  // nothing listens there
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);
    EXPECT_EQ(session.last_sync_reply().fault, SyncReplyFault::no_reply);
    EXPECT_EQ(sync_reply_fault_text({.fault = SyncReplyFault::refused, .size = 46, .ret = "1205"}),
              "46 bytes, Ret 1205");
}

// Pictures are fetched one by one after the sync, each up to its limit: a picture past it
// is left out, and its message still comes.
TEST_F(SyncMessages, APictureTooLargeIsLeftOut) {
    sign_in_on(service.primary());
    service.answer(SYNC,
                   R"({"AddMsgList":[{"MsgId":"1","MsgType":3,"Content":"&lt;img length=\"1\""},)"
                   R"({"MsgId":"2","MsgType":49,"Content":"x"}]})");
    // One byte past the limit, the smallest picture that has to be left out.
    service.answer(PICTURE, std::string(MAX_PICTURE_BYTES + 1, 'p'));
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].image.empty());
    EXPECT_EQ(messages[1].msg_type, "49");
    // One request in all: the picture too large is not asked for again, and the message of type 49
    // asks for none.
    EXPECT_EQ(service.requests_for(PICTURE).size(), 1u);
}

// However many picture messages a sync brings, what their pictures may take in all is bounded.
TEST_F(SyncMessages, PicturesStopAtTheBudgetOfTheSync) {
    sign_in_on(service.primary());
    std::string list;
    // Three more pictures than the budget holds. Were the budget four pictures, seven messages
    // would be sent, and the last three would have to come without an image.
    const int pictures = static_cast<int>(MAX_PICTURE_BYTES_PER_SYNC / MAX_PICTURE_BYTES) + 3;
    for (int i = 0; i < pictures; ++i)
        list += std::string(i ? "," : "") + R"({"MsgId":")" + std::to_string(i) +
                R"(","MsgType":3,"Content":"&lt;img length=\"1\""})";
    service.answer(SYNC, R"({"AddMsgList":[)" + list + "]}");
    // Each picture has exactly the largest size allowed, so whole pictures fill the budget. The
    // equal total below holds only while MAX_PICTURE_BYTES_PER_SYNC is a multiple of
    // MAX_PICTURE_BYTES.
    service.answer(PICTURE, std::string(MAX_PICTURE_BYTES, 'p'));
    std::vector<SyncMessage> messages;
    session.sync_messages(messages);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(pictures));
    std::size_t total = 0;
    for (const SyncMessage& message : messages) total += message.image.size();
    EXPECT_EQ(total, MAX_PICTURE_BYTES_PER_SYNC);
    EXPECT_TRUE(messages.back().image.empty());
    // Past the budget the pictures are not even asked for, rather than fetched and thrown away.
    EXPECT_EQ(service.requests_for(PICTURE).size(), MAX_PICTURE_BYTES_PER_SYNC / MAX_PICTURE_BYTES);
}

}  // namespace
}  // namespace lanhe::testing
