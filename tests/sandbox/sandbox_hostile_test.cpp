// Whatever a client sends, the sandbox answers, records the fault and keeps serving.
#include <gtest/gtest.h>

#include "mini_client.h"
#include "support/sandbox_process.h"

namespace lanhe::testing {
namespace {

// Sends faulty input to the client endpoints and to the control calls, and checks that normal
// service goes on afterwards. The first two tests sign in and call init before the odd traffic,
// then show with an ordinary sync whose Ret is 0 that the login survived. The last test needs no
// login and sends only control calls. Each test starts its own SandboxProcess, so faults counted
// in one do not reach another.
TEST(SandboxHostile, MalformedBodiesAreAnsweredAndCounted) {
    SandboxProcess sandbox({.hold_ms = 100, .demo = false, .extra_arguments = {}});
    MiniClient client(sandbox);
    ASSERT_TRUE(client.sign_in());
    client.init();
    const std::string bodies[] = {"",
                                  "not json",
                                  "[1,2]",
                                  "{\"BaseRequest\":\"x\"}",
                                  "{\"BaseRequest\":[]}",
                                  "{\"BaseRequest\":{\"Uin\":{},\"Sid\":[]}}",
                                  std::string(100000, '{')};
    int answered = 0;
    for (const std::string& body : bodies) {
        for (const char* path : {"/cgi-bin/mmwebwx-bin/webwxinit", "/cgi-bin/mmwebwx-bin/webwxsync",
                                 "/cgi-bin/mmwebwx-bin/webwxlogout"}) {
            const Fetched reply =
                client.fetch("POST", "web", std::string(path) + "?sid=&skey=", body);
            answered += reply.status == 200;
        }
    }
    // Seven bodies sent to three paths make 21 requests, and each must get status 200.
    EXPECT_EQ(answered, 21);
    // A lower bound, since one request may be recorded with more than one fault.
    EXPECT_GE(sandbox.control().violation_count(), 21);
    // The login itself still works.
    EXPECT_EQ(client.sync()["BaseResponse"]["Ret"], 0);
}

// A reply injected for an endpoint goes out as given, as often as asked, and then the
// service answers as before, its state untouched.
TEST(SandboxHostile, InjectedRepliesGoOutInsteadOfTheServicesOwn) {
    SandboxProcess sandbox({.hold_ms = 100, .demo = false, .extra_arguments = {}});
    MiniClient client(sandbox);
    ASSERT_TRUE(client.sign_in());
    client.init();
    // The header pairs are built with json::array because a plain braced list of string pairs
    // would become a JSON object, not a list of lists.
    const nlohmann::json injection = {
        {"endpoint", "webwxsync"},
        {"body", "<html>portal</html>"},
        {"status", 502},
        {"headers", nlohmann::json::array({nlohmann::json::array({"Content-Type", "text/html"}),
                                           nlohmann::json::array({"Set-Cookie", "x=1"})})},
        {"times", 2}};
    ASSERT_TRUE(sandbox.control().call("POST", "/inject", injection).value("ok", false));
    // Two rounds use up the two times asked for, so the sync after the loop gets the service's own
    // reply.
    for (int i = 0; i < 2; ++i) {
        const Fetched reply =
            client.fetch("POST", "web", "/cgi-bin/mmwebwx-bin/webwxsync?sid=&skey=", "{}");
        EXPECT_EQ(reply.status, 502);
        EXPECT_EQ(reply.body, "<html>portal</html>");
        EXPECT_EQ(reply.content_type, "text/html");
    }
    EXPECT_EQ(client.sync()["BaseResponse"]["Ret"], 0);
    // Both posts had a blank sid and skey, yet nothing is counted: a request answered by an
    // injection is not judged.
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

TEST(SandboxHostile, ControlCallsWithWrongValuesAreRefused) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());
    SandboxControl& control = sandbox.control();
    // Each entry has one reason to be refused, such as a string where a number belongs, a count of
    // 0, or repeat_last with no message sent before it.
    const struct {
        const char* path;
        nlohmann::json body;
    } refused[] = {
        {"/messages", {{"kind", "receipt"}, {"layout", "x"}}},
        {"/messages", {{"kind", "receipt"}, {"copies", 0}}},
        {"/messages", {{"kind", "nonsense"}}},
        {"/messages", {{"messages", nlohmann::json::array()}}},
        {"/messages", {{"kind", "raw"}, {"msg_type", "49"}}},
        {"/messages", {{"kind", "repeat_last"}}},
        {"/hold", {{"login_ms", -5}}},
        {"/disconnect", {{"retcode", "1101"}}},
        {"/confirm", {{"host", "elsewhere"}}},
        {"/speech", {{"available", 1}}},
        {"/inject", {{"body", "x"}}},
        {"/inject", {{"endpoint", "webwxsync"}, {"body", 1}}},
        {"/inject", {{"endpoint", "webwxsync"}, {"body", "x"}, {"times", 0}}},
        {"/inject", {{"endpoint", "webwxsync"}, {"body", "x"}, {"status", "200"}}},
        {"/inject", {{"endpoint", "webwxsync"}, {"body", "x"}, {"headers", {{"Set-Cookie"}}}}},
    };
    for (const auto& call : refused) {
        const nlohmann::json reply = control.call("POST", call.path, call.body);
        // The is_object test comes first because value() throws on other JSON types. The default
        // of true makes a reply without "ok" fail the check.
        EXPECT_TRUE(reply.is_object() && !reply.value("ok", true))
            << call.path << " " << call.body.dump();
    }
    EXPECT_FALSE(control.scan());  // no QR code issued yet
    EXPECT_TRUE(control.status().value("ok", false));
}

}  // namespace
}  // namespace lanhe::testing
