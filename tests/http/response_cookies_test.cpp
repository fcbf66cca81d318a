#include "http/response_cookies.h"

#include <gtest/gtest.h>

#include <string>

namespace lanhe {
namespace {

Text set_cookie_block(int first, int count, const std::string& value = "v") {
    Text block = "HTTP/1.1 200 OK\r\n";
    for (int i = first; i < first + count; ++i)
        block += "Set-Cookie: c" + std::to_string(i) + "=" + value + "; Path=/\r\n";
    return block + "\r\n";
}

struct CapCase {
    const char* what;
    Text block;
};

// Replies that would grow the kept cookies past what any server takes in a request are
// ignored as a whole; the cookies kept so far go on unchanged.
TEST(DeliverResponseCookies, CookiesPastTheLimitsLeaveTheKeptOnesAsTheyWere) {
    const CapCase cases[] = {
        {"1,000 cookies at once", set_cookie_block(0, 1000)},
        {"one cookie of 9,000 bytes", set_cookie_block(0, 1, std::string(9000, 'x'))},
        {"150 small cookies", set_cookie_block(0, 150)},
    };
    for (const CapCase& c : cases) {
        Text cookies = "wxuin=1; wxsid=abc";
        Text out = "old";
        deliver_response_cookies(c.block, &cookies, &out, true);
        EXPECT_EQ(cookies, "wxuin=1; wxsid=abc") << c.what;
        EXPECT_EQ(out, "wxuin=1; wxsid=abc") << c.what;
    }
}

TEST(DeliverResponseCookies, RepliesPileUpOnlyToTheLimit) {
    Text cookies = "wxuin=1";
    deliver_response_cookies(set_cookie_block(0, 100), &cookies, nullptr, true);
    EXPECT_TRUE(cookies.starts_with("c0=v; c1=v;"));
    EXPECT_TRUE(cookies.ends_with("; c99=v; wxuin=1"));
    const Text after_first = cookies;
    deliver_response_cookies(set_cookie_block(100, 100), &cookies, nullptr, true);
    EXPECT_EQ(cookies, after_first);
    // A reply that renews what is kept is merged as always.
    deliver_response_cookies(set_cookie_block(0, 100, "w"), &cookies, nullptr, true);
    EXPECT_TRUE(cookies.starts_with("c0=w; c1=w;"));
    EXPECT_TRUE(cookies.ends_with("; c99=w; wxuin=1"));
}

TEST(DeliverResponseCookies, WithoutKeptCookiesEverythingIsHandedOut) {
    Text out;
    deliver_response_cookies(set_cookie_block(0, 1000), nullptr, &out, true);
    EXPECT_TRUE(out.ends_with("; c999=v"));
}

}  // namespace
}  // namespace lanhe
