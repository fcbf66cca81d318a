// The stored session's text: written and read back whole, and refused when it could carry
// anything the requests cannot.
#include <gtest/gtest.h>

#include <string>

#include "session/reply_limits.h"
#include "session/stored_session.h"

namespace lanhe::testing {
namespace {

// Checks the text form of a StoredSession by writing this sample, reading it back and comparing,
// then by spoiling one thing at a time and expecting a refusal. All the texts start from this one
// valid session, so a refused case differs from an accepted one only in what its label names. Some
// values hold "=" themselves, as the cookies and the nickname do, so reading must not split a line
// at every "=". The nickname is in GBK bytes, which must come back unchanged.
StoredSession sample() {
    return {.cookies = "wxuin=2147483648; wxsid=Sid+/=x; webwx_auth_ticket=CIsBEN; mm_lang=zh_CN",
            .skey = "@crypt_ab12",
            .wxsid = "Sid+/=x",
            .wxuin = "2147483648",
            .pass_ticket = "a%2Bb%3D",
            .device_id = "e123456789012345",
            .session_host = "127.0.0.1:9443",
            .push_host = "webpush.wx.qq.com",
            .sync_key = "1_100|2_200",
            .user_name = "@a1b2c3",
            .nick_name = "\xC0\xBD\xBA\xCC=shop",  // 澜禾=shop
            .saved_at = 1766300000};
}

// Compares field by field, so a failure names the field. A field added to StoredSession needs a
// line here, or its loss would go unnoticed.
void expect_same(const StoredSession& a, const StoredSession& b) {
    EXPECT_EQ(a.cookies, b.cookies);
    EXPECT_EQ(a.skey, b.skey);
    EXPECT_EQ(a.wxsid, b.wxsid);
    EXPECT_EQ(a.wxuin, b.wxuin);
    EXPECT_EQ(a.pass_ticket, b.pass_ticket);
    EXPECT_EQ(a.device_id, b.device_id);
    EXPECT_EQ(a.session_host, b.session_host);
    EXPECT_EQ(a.push_host, b.push_host);
    EXPECT_EQ(a.sync_key, b.sync_key);
    EXPECT_EQ(a.user_name, b.user_name);
    EXPECT_EQ(a.nick_name, b.nick_name);
    EXPECT_EQ(a.saved_at, b.saved_at);
}

TEST(StoredSession, ReadsBackWhatWasWritten) {
    const auto read = read_stored_session(write_stored_session(sample()));
    ASSERT_TRUE(read.ok()) << read.error();
    expect_same(read.value(), sample());
    EXPECT_TRUE(read.value().has_tickets());
}

TEST(StoredSession, PushPartKeepsTheAccountAndItsAuthTicketOnly) {
    const StoredSession kept = push_part(sample());
    // Of the four cookies two are kept; wxsid and mm_lang go.
    EXPECT_EQ(kept.cookies, "wxuin=2147483648; webwx_auth_ticket=CIsBEN");
    EXPECT_EQ(kept.wxuin, "2147483648");
    EXPECT_EQ(kept.session_host, "127.0.0.1:9443");
    EXPECT_TRUE(kept.skey.empty() && kept.wxsid.empty() && kept.pass_ticket.empty());
    EXPECT_FALSE(kept.has_tickets());
    // The reduced session must still be readable, so empty tickets are valid while an empty wxuin,
    // refused further down, is not.
    const auto read = read_stored_session(write_stored_session(kept));
    ASSERT_TRUE(read.ok()) << read.error();
    expect_same(read.value(), kept);
}

// Gives the sample's text with one value replaced, put in raw so that it can hold what a valid
// session would not. For "skey" the search finds "\nskey=", start is the "s" after the line break
// and end the next line break, which is kept. The name must be one that the sample writes:
// otherwise find gives npos, start wraps to 0 and the format line is replaced.
Text with_line(const std::string& name, const std::string& value) {
    const Text text = write_stored_session(sample());
    const std::size_t start = text.find("\n" + name + "=") + 1;
    const std::size_t end = text.find('\n', start);
    return text.substr(0, start) + name + "=" + value + text.substr(end);
}

// Cuts the line together with its line break, so that no blank line is left to cause a refusal of
// its own.
Text without_line(const std::string& name) {
    const Text text = write_stored_session(sample());
    const std::size_t start = text.find("\n" + name + "=") + 1;
    return text.substr(0, start) + text.substr(text.find('\n', start) + 1);
}

TEST(StoredSession, RefusesWhatTheRequestsCannotCarry) {
    const std::string long_ticket(MAX_TICKET_LENGTH + 1, 'a');
    std::string many_pairs = "1_1";
    // Starts from one pair and adds the maximum, which makes exactly one too many.
    for (int i = 0; i < MAX_SYNC_KEY_PAIRS; ++i) many_pairs += "|1_1";
    std::string many_cookies;
    for (int i = 0; i < 200; ++i) many_cookies += "c" + std::to_string(i) + "=1;";
    // Each row breaks one rule. "lanhe-session 1" and its line break are 16 characters, so
    // substr(16) swaps the format line and leaves the rest valid. The cookies with wxuin=99 are
    // well formed but disagree with the wxuin field, 2147483648. The two rows that append a line
    // test a repeated and an unknown name after an otherwise complete session.
    const struct {
        Text text;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {write_stored_session(sample()).substr(0, 60), "cut short"},
        {"lanhe-session 2\n" + write_stored_session(sample()).substr(16), "another format"},
        {with_line("skey", "a b"), "space in a ticket"},
        {with_line("skey", long_ticket), "ticket too long"},
        {with_line("wxsid", "x\r"), "carriage return"},
        {with_line("wxuin", "12a"), "uin not a number"},
        {with_line("session_host", "evil.example/path?"), "host with a path"},
        {with_line("sync_key", "1_100|2"), "half a pair"},
        {with_line("sync_key", "1_123456789012345678901"), "value too long"},
        {with_line("sync_key", many_pairs), "too many pairs"},
        {with_line("cookies", many_cookies), "too many cookies"},
        {with_line("cookies", "wxuin=99; wxsid=x"), "cookies of another account"},
        {with_line("nick_name", "a\x1b[2J"), "control character in the nickname"},
        {with_line("saved_at", "-5"), "negative time"},
        {with_line("device_id", "x1"), "no device id"},
        {with_line("wxuin", ""), "no account"},
        {without_line("sync_key"), "a field missing"},
        {write_stored_session(sample()) + "skey=again\n", "field twice"},
        {write_stored_session(sample()) + "colour=red\n", "unknown field"},
        {Text(MAX_STORED_SESSION_BYTES + 1, 'a'), "huge"},
    };
    for (const auto& c : cases) {
        const auto read = read_stored_session(c.text);
        ASSERT_FALSE(read.ok()) << c.what;
        // Every refusal has the same code, and only the error text can tell the reasons apart, so
        // it must not be empty.
        EXPECT_EQ(read.code(), SessionError::not_a_session) << c.what;
        EXPECT_FALSE(read.error().empty()) << c.what;
    }
}

}  // namespace
}  // namespace lanhe::testing
