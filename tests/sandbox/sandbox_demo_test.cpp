// The demo plays its scenario on its own, and again for the next login after the loss.
#include <gtest/gtest.h>

#include "mini_client.h"
#include "support/sandbox_process.h"

namespace lanhe::testing {
namespace {

// Starts one sandbox with its demo delays cut to milliseconds and logs in to it twice. Each round
// runs request_code, wait_confirmed, exchange_ticket and init in that order, and then
// watch_until_lost alternates checks and syncs until the session ends. The Watched it returns is
// compared by position. The violation count is read after the second round, so it covers both
// logins.
struct Watched {
    std::vector<std::string> contents;  // type 49 contents in arrival order
    std::string lost;                   // the sync check that ended the session
};

Watched watch_until_lost(MiniClient& client) {
    Watched watched;
    // The limit of 50 checks keeps a session that is not cut off from looping forever; lost then
    // stays empty and the caller's comparison fails.
    for (int checks = 0; checks < 50 && watched.lost.empty(); ++checks) {
        const std::string check = client.sync_check().body;
        if (check.find("retcode:\"0\"") == std::string::npos) {
            watched.lost = check;
        } else if (check.find("selector:\"2\"") != std::string::npos) {
            const nlohmann::json reply = client.sync();
            for (const auto& message : reply["AddMsgList"])
                if (message["MsgType"] == 49) watched.contents.push_back(message["Content"]);
        }
    }
    return watched;
}

TEST(SandboxDemo, PlaysLoginReceiptsRepeatAndLossForEveryLogin) {
    SandboxProcess sandbox({.hold_ms = 3000,
                            .demo = true,
                            .extra_arguments = {"--demo-step-ms", "50", "--demo-pace-ms", "100",
                                                "--demo-disconnect-after", "4"}});
    ASSERT_TRUE(sandbox.ready());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MiniClient client(sandbox);
        ASSERT_TRUE(client.request_code());
        ASSERT_TRUE(client.wait_confirmed());
        ASSERT_TRUE(client.exchange_ticket());
        client.init();
        const Watched watched = watch_until_lost(client);
        EXPECT_EQ(watched.lost, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
        // Stops the test on any other size, because the lines below index up to 4.
        ASSERT_EQ(watched.contents.size(), 5u);  // four receipts, the third twice
        EXPECT_EQ(watched.contents[2], watched.contents[3]);
        for (std::size_t i = 0; i < watched.contents.size(); ++i) {
            // The receipts arrive as 1, 2, 3, 3, 4, so positions 1 and 4 hold the second and
            // fourth, which carry no timestamp.
            const bool second_layout = i == 1 || i == 4;
            EXPECT_EQ(watched.contents[i].find("timestamp=") == std::string::npos, second_layout)
                << i;
            EXPECT_FALSE(between(watched.contents[i], "收款金额：￥", "<br/").empty()) << i;
        }
        EXPECT_NE(watched.contents[0], watched.contents[2]);
    }
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

}  // namespace
}  // namespace lanhe::testing
