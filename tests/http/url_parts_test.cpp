/*
 * Runs one table of addresses through url_host, url_port and url_path, so that a change to one
 * splitting rule is seen beside the others, and checks apart from it that a path keeps its letter
 * case.
 */
#include "http/url_parts.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

struct UrlCase {
    Text url;
    Text host;
    Text host_with_port;
    int port;
    Text path;
};

TEST(UrlParts, SplitTheAddress) {
    // Without a port the scheme decides: https gives 443, http or no scheme gives 80. A port that
    // is no number gives 0 but stays in the host text, as in h:notaport.
    const UrlCase cases[] = {
        {"HTTPS://Server:8443/a?b", "server", "server:8443", 8443, "/a?b"},
        {"server/x", "server", "server", 80, "/x"},
        {"https://wx.qq.com", "wx.qq.com", "wx.qq.com", 443, "/"},
        {"http://Login.WX.qq.com/cgi-bin/login?uuid=Ab&_=1", "login.wx.qq.com", "login.wx.qq.com",
         80, "/cgi-bin/login?uuid=Ab&_=1"},
        {"http://127.0.0.1:5000/x/y#z", "127.0.0.1", "127.0.0.1:5000", 5000, "/x/y#z"},
        {"https://h:notaport/", "h", "h:notaport", 0, "/"},
        {"http://p/x", "p", "p", 80, "/x"},
        {"", "", "", 80, "/"},
        {"http://", "", "", 80, "/"},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_host(c.url, true), c.host_with_port) << c.url;
        EXPECT_EQ(url_port(c.url), c.port) << c.url;
        EXPECT_EQ(url_path(c.url), c.path) << c.url;
    }
}

TEST(UrlParts, PathKeepsTheLetterCaseOfTheAddress) {
    EXPECT_EQ(url_path("https://HOST/Path/File.MP3?Q=A"), "/Path/File.MP3?Q=A");
}

}  // namespace
}  // namespace lanhe
