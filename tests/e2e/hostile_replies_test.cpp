// The real program against replies that a broken proxy, a captive portal or a tampered
// service can send: it keeps running, keeps listening, stays small and still quits at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "e2e/program_under_test.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The largest resident size the process has had, in kB (VmHWM), or -1.
long peak_resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string sync_reply(const std::string& messages,
                       const std::string& pairs = R"([{"Key":1,"Val":1}])") {
    return R"({"BaseResponse":{"Ret":0},"AddMsgList":)" + messages +
           R"(,"SyncKey":{"Count":1,"List":)" + pairs + "}}";
}

std::string many_members(int count) {
    std::string members;
    for (int i = 0; i < count; ++i) members += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
    return "{" + members + "}";
}

std::string many_pairs(int count) {
    std::string pairs;
    for (int i = 0; i < count; ++i)
        pairs += std::string(i ? "," : "") + R"({"Key":)" + std::to_string(i) + R"(,"Val":1})";
    return "[" + pairs + "]";
}

json many_cookies(int first) {
    json headers = json::array({json::array({"Content-Type", "text/plain"})});
    for (int i = first; i < first + 1000; ++i)
        headers.push_back(
            json::array({"Set-Cookie", "c" + std::to_string(i) + "=" + std::string(100, 'v') +
                                           "; Domain=127.0.0.1; Path=/"}));
    return headers;
}

struct Hostile {
    const char* what;
    std::string endpoint;
    std::string body;
    json headers = nullptr;
    int times = 1;
    bool after_news = true;  // a sync reply: sent once a message is waiting
};

TEST(HostileReplies, TheProgramKeepsListeningStaysSmallAndQuitsAtOnce) {
    SandboxProcess sandbox({.hold_ms = 500, .demo = false, .extra_arguments = {}});
    ASSERT_TRUE(sandbox.ready());
    auto& control = sandbox.control();
    ProgramProcess program(sandbox);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(test::wait_until([&] { return !control.latest_uuid().empty(); }));
    ASSERT_TRUE(control.confirm("web"));
    ASSERT_TRUE(control.wait_for_request("/synccheck", 20s));

    const Hostile cases[] = {
        {"a deep value inside a message", "webwxsync",
         sync_reply(R"([{"MsgType":49,"Content":)" + nested(60000) + R"(,"FromUserName":"@x"}])")},
        {"a string of 2 MB for the list", "webwxsync",
         sync_reply("\"" + std::string(2 << 20, 'x') + "\"")},
        {"a string of 12 MB for the list", "webwxsync",
         sync_reply("\"" + std::string(12 << 20, 'x') + "\"")},
        {"an object of 40,000 members for the list", "webwxsync", sync_reply(many_members(40000))},
        {"a sync key of 15,000 pairs", "webwxsync", sync_reply("[]", many_pairs(15000))},
        {"a sync key string of 1 MB", "webwxsync",
         sync_reply("[]", "\"" + std::string(1 << 20, '1') + "\"")},
        {"1,000 cookies", "webwxsync", R"({"AddMsgList":[]})", many_cookies(0)},
        {"1,000 more cookies", "webwxsync", R"({"AddMsgList":[]})", many_cookies(1000)},
        {"a captive portal's page", "synccheck", "<html>Sign in to the Wi-Fi</html>", nullptr, 2,
         false},
        {"1 MB of something else", "synccheck", std::string(1 << 20, 'z'), nullptr, 1, false},
    };
    for (const Hostile& c : cases) {
        const auto before = control.requests();
        const long since = before.empty() ? 0 : before.back().seq;
        json injection = {{"endpoint", c.endpoint}, {"body", c.body}, {"times", c.times}};
        if (!c.headers.is_null()) injection["headers"] = c.headers;
        ASSERT_TRUE(control.call("POST", "/inject", injection).value("ok", false)) << c.what;
        if (c.after_news) {
            ASSERT_FALSE(control.push_text("news").empty()) << c.what;
        }
        // Every injected reply went out, and the program asked again after the last one (after
        // pauses of 1 and 2 s for checks without an answer).
        EXPECT_TRUE(test::wait_until([&] {
            return control.requests_to("/" + c.endpoint, since).size() >
                   static_cast<std::size_t>(c.times);
        })) << c.what;
        ASSERT_EQ(program.running().size(), 1u) << c.what;
    }

    // Still listening: a receipt after all that is announced.
    const long since = control.requests().back().seq;
    ASSERT_FALSE(control.push_receipt(1, "12.50").empty());
    EXPECT_TRUE(test::wait_until([&] {
        for (const std::string& text : announcements(control, since))
            if (text.rfind("微信收款到账", 0) == 0) return true;
        return false;
    })) << "no receipt announced";
    for (const LoggedRequest& request : control.requests_to("/synccheck", since))
        EXPECT_LT(request.raw_head.size(), 8000u);

    const long peak_kb = peak_resident_kb(program.pid());
    RecordProperty("peak_resident_kb", std::to_string(peak_kb));
    EXPECT_GT(peak_kb, 0);
    // Replies up to 32 MiB are read (the 12 MB one among them); the program stays far below
    // what a 32 MiB reply may take.
    EXPECT_LT(peak_kb, 250 * 1024);

    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait_for_exit(2s), 0);
}

}  // namespace
}  // namespace lanhe::testing
