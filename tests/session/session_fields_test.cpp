// The operations that touch no network: copy, destroy and the cookie copy.
#include <gtest/gtest.h>

#include "session/wx_session.h"

namespace lanhe {
namespace {

// Checks the state a WxSession holds, without sending a request: the hosts are default ones and
// the HTTP settings are empty. The tests walk the text fields through the member pointers of
// all_fields, so a field missing from that list goes unchecked in every one of them.
SystemClock clock;  // the sessions here never log out

// Pointers to members let one loop read or set the same field on different sessions, as the copy
// test does with a session and its twin.
std::vector<Text WxSession::*> all_fields() {
    return {&WxSession::cookie_text, &WxSession::redirect_uri, &WxSession::push_host,
            &WxSession::skey,        &WxSession::wxsid,        &WxSession::wxuin,
            &WxSession::pass_ticket, &WxSession::session_host, &WxSession::nick_name,
            &WxSession::user_name,   &WxSession::sync_key};
}

void quiet(const Text&) {}

TEST(SessionFields, ANewSessionHasEveryFieldEmpty) {
    WxSession session(ServiceHosts{}, {}, clock, quiet);
    for (auto field : all_fields()) {
        EXPECT_TRUE((session.*field).empty());
    }
    EXPECT_EQ(session.get_cookies(), "");
    EXPECT_FALSE(session.last_sync_check_replied());
}

TEST(SessionFields, CopyIsSeparate) {
    WxSession session(ServiceHosts{}, {}, clock, quiet);
    auto empty_copy = session.copy();
    empty_copy->skey = "changed";
    EXPECT_EQ(session.skey, "");

    int n = 0;
    for (auto field : all_fields()) {
        // Each field gets its own value, "value 0", "value 1" and so on, so a copy that swapped
        // two fields would fail.
        session.*field = "value " + std::to_string(n++);
    }
    auto twin = session.copy();
    for (auto field : all_fields()) {
        EXPECT_EQ((*twin).*field, session.*field);
        ((*twin).*field) += "!";
        // Changing the twin must not reach the original, which rules out shared text.
        EXPECT_NE((*twin).*field, session.*field);
    }
}

TEST(SessionFields, GetCookiesCopiesAndDestroyEmpties) {
    WxSession session(ServiceHosts{}, {}, clock, quiet);
    session.cookie_text = "a=1; b=2";
    Text copied = session.get_cookies();
    EXPECT_EQ(copied, "a=1; b=2");
    copied += "; c=3";
    EXPECT_EQ(session.cookie_text, "a=1; b=2");

    for (auto field : all_fields()) {
        // Filled first, so that the emptiness checked below can only come from destroy.
        session.*field = "x";
    }
    session.destroy();
    for (auto field : all_fields()) {
        EXPECT_TRUE((session.*field).empty());
    }
}

}  // namespace
}  // namespace lanhe
