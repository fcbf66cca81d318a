// What a parsed sync reply is, and how the log says it, without any request.
#include "session/sync_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "script/json_object.h"

namespace lanhe::testing {
namespace {

// `body` goes in raw, and `logged` is what the log text adds after the size: for "<html>", 6 bytes
// long, the whole text is "6 bytes, not a sync reply the session can read".
struct ReplyCase {
    const char* what;
    std::string body;
    SyncReplyFault fault;
    Text logged;
};

// The result of the parse is not looked at: check_sync_reply has to find out from the object alone
// that a body was no JSON. The size is that of the raw body, since the log text counts those
// bytes.
SyncReplyCheck checked(const std::string& body) {
    JsonObject reply;
    parse_reply(Bytes(body.begin(), body.end()), reply, is_read_of_sync);
    return check_sync_reply(reply, body.size());
}

// `ret` goes in as raw JSON, so 1205 becomes a number and a quoted "x" becomes a text.
std::string with_ret(const std::string& ret) {
    return R"({"BaseResponse":{"Ret":)" + ret +
           R"(},"AddMsgList":[],"SyncKey":{"Count":1,"List":[{"Key":1,"Val":100}]}})";
}

TEST(SyncReply, TakenMalformedOrRefused) {
    const std::string without_ret =
        R"({"AddMsgList":[],"SyncKey":{"Count":1,"List":[{"Key":1,"Val":100}]}})";
    const ReplyCase cases[] = {
        {"Ret 0", with_ret("0"), SyncReplyFault::none, ", taken"},
        {"no Ret", without_ret, SyncReplyFault::none, ", taken"},
        {"a lost session", with_ret("1101"), SyncReplyFault::none, ", taken"},
        {"another code", with_ret("1205"), SyncReplyFault::refused, ", Ret 1205"},
        {"a text for Ret", with_ret("\"x\""), SyncReplyFault::refused, ", Ret not a number"},
        {"a sync key of words",
         R"({"AddMsgList":[],"SyncKey":{"Count":1,"List":[{"Key":"one","Val":100}]}})",
         SyncReplyFault::malformed, ", not a sync reply the session can read"},
        {"no JSON", "<html>", SyncReplyFault::malformed, ", not a sync reply the session can read"},
    };
    for (const auto& [what, body, fault, logged] : cases) {
        const SyncReplyCheck check = checked(body);
        EXPECT_EQ(check.fault, fault) << what;
        EXPECT_EQ(sync_reply_fault_text(check), std::to_string(body.size()) + " bytes" + logged)
            << what;
    }
}

TEST(SyncReply, LostSessionCodes) {
    // The codes 1100 to 1102 count and 1103, next to them, does not. A reply with such a code is
    // still taken, as the 1101 case above shows: a lost session is no fault of the reply.
    for (long long code : {1100, 1101, 1102}) EXPECT_TRUE(is_lost_session_code(code)) << code;
    for (long long code : {0, 1, 1103, 1205}) EXPECT_FALSE(is_lost_session_code(code)) << code;
    const SyncReplyCheck none{.fault = SyncReplyFault::no_reply, .size = 0, .ret = {}};
    EXPECT_EQ(sync_reply_fault_text(none), "no response");
}

}  // namespace
}  // namespace lanhe::testing
