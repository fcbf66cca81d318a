// Whatever a client sends, the sandbox answers, records the fault and keeps serving.
#include <gtest/gtest.h>

#include "mini_client.h"
#include "support/sandbox_process.h"

namespace lanhe::testing {
namespace {

TEST(SandboxHostile, MalformedBodiesAreAnsweredAndCounted) {
    SandboxProcess sandbox({.hold_ms = 100, .demo = false, .extra_arguments = {}});
    MiniClient client(sandbox);
    ASSERT_TRUE(client.sign_in());
    client.init();
    const std::string bodies[] = {"", "not json", "[1,2]", "{\"BaseRequest\":\"x\"}", "{\"BaseRequest\":[]}",
                                  "{\"BaseRequest\":{\"Uin\":{},\"Sid\":[]}}", std::string(100000, '{')};
    int answered = 0;
    for (const std::string& body : bodies) {
        for (const char* path : {"/cgi-bin/mmwebwx-bin/webwxinit", "/cgi-bin/mmwebwx-bin/webwxsync",
                                 "/cgi-bin/mmwebwx-bin/webwxlogout"}) {
            const Fetched reply = client.fetch("POST", "web", std::string(path) + "?sid=&skey=", body);
            answered += reply.status == 200;
        }
    }
    EXPECT_EQ(answered, 21);
    EXPECT_GE(sandbox.control().violation_count(), 21);
    // The login itself still works.
    EXPECT_EQ(client.sync()["BaseResponse"]["Ret"], 0);
}

TEST(SandboxHostile, ControlCallsWithWrongValuesAreRefused) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());
    SandboxControl& control = sandbox.control();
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
    };
    for (const auto& call : refused) {
        const nlohmann::json reply = control.call("POST", call.path, call.body);
        EXPECT_TRUE(reply.is_object() && !reply.value("ok", true)) << call.path << " " << call.body.dump();
    }
    EXPECT_FALSE(control.scan());  // no QR code issued yet
    EXPECT_TRUE(control.status().value("ok", false));
}

}  // namespace
}  // namespace lanhe::testing
