// The signed-in program against the sandbox: once running, a receipt opens no new connection,
// and the speech token is asked for once, then again only when the service lets it run out.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "e2e/program_under_test.h"

namespace lanhe::testing {
namespace {

class KeptConnectionsTest : public SignedInProgramTest {
protected:
    // Pushes a receipt and waits until it has been announced and the program is back at a
    // sync check.
    bool receive(const std::string& amount) {
        const long since = last_seq(control());
        if (control().push_receipt(1, amount).empty()) return false;
        const bool done = pump_until([&] {
            bool spoken = false;
            for (const auto& request : control().requests(since)) {
                if (is_sentence_request(request))
                    spoken = true;
                else if (spoken && request.path.ends_with("/synccheck"))
                    return true;
            }
            return false;
        });
        return done;
    }

    std::set<std::pair<std::string, long>> connections_used(long since = 0) {
        std::set<std::pair<std::string, long>> used;
        for (const auto& request : control().requests(since))
            used.insert({request.listener, request.connection});
        return used;
    }

    std::size_t token_requests() {
        std::size_t count = 0;
        for (const auto& request : control().requests())
            count += request.listener == "speech_token";
        return count;
    }
};

TEST_F(KeptConnectionsTest, ReceiptsOnceRunningOpenNoConnectionAndShareOneToken) {
    ASSERT_TRUE(receive("1.00"));
    const auto known = connections_used();
    const long since = last_seq(control());
    ASSERT_TRUE(receive("2.00"));
    ASSERT_TRUE(receive("3.00"));
    for (const auto& used : connections_used(since))
        EXPECT_TRUE(known.count(used)) << used.first << " connection " << used.second << " is new";
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_EQ(announcements(control(), since).size(), 2u);
}

TEST_F(KeptConnectionsTest, ATokenTheServiceLetRunOutIsReplacedAndTheReceiptStillHeard) {
    ASSERT_TRUE(receive("1.00"));
    ASSERT_EQ(token_requests(), 1u);
    ASSERT_TRUE(control().expire_speech_tokens());
    const long since = last_seq(control());
    ASSERT_TRUE(receive("2.00"));
    EXPECT_EQ(token_requests(), 2u);
    // Refused once, then heard with the new token.
    const auto spoken = announcements(control(), since);
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0], spoken[1]);
}

}  // namespace
}  // namespace lanhe::testing
