#pragma once
// A session wired to a local stand-in service, with what it would have said kept aside.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "local_service.h"
#include "platform/clock.h"
#include "session/wx_session.h"

namespace lanhe::testing {

class SessionTest : public ::testing::Test {
protected:
    LocalService service;
    std::vector<Text> spoken;
    SystemClock clock;
    WxSession session{service.hosts(), service.http(), clock,
                      [this](const Text& phrase) { spoken.push_back(phrase); }};

    // The session as it stands after a confirmed login on `host`.
    void sign_in_on(const std::string& host) {
        session.session_host = host;
        session.push_host = host == service.primary() ? service.primary() : service.secondary();
        session.skey = "@crypt_ab12";
        session.wxsid = "Sid+/=x";
        session.wxuin = "2147483648";
        session.pass_ticket = "PT%2Bq";
        session.cookie_text = "wxuin=2147483648; wxsid=abc";
    }

    const SeenRequest only_request(const std::string& path) const {
        const auto seen = service.requests_for(path);
        EXPECT_EQ(seen.size(), 1u) << path;
        return seen.empty() ? SeenRequest{} : seen.front();
    }
};

// The text as a regular expression that matches it literally.
inline std::string literally(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

inline bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

}  // namespace lanhe::testing
