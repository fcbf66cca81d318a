// A whole login against the sandbox, as the service answers it, and what the sandbox makes of
// requests that fall short.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

#include "mini_client.h"
#include "support/sandbox_process.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;

// Longer than any wait of these tests: a held request that is answered was answered by what
// the test did, not by its hold running out.
constexpr int HOLD_MS = 120'000;

// Sequence number of the newest logged request, or 0 for an empty log. Tests take it before they
// start a background request, so that wait_for_request passes over earlier requests to the same
// path.
long last_seq(SandboxControl& control) {
    const auto log = control.requests();
    return log.empty() ? 0 : log.back().seq;
}

// Decodes padded base64 and returns an empty string when OpenSSL rejects the text, for example
// when its length is not a multiple of 4.
std::string base64_decode(const std::string& text) {
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return {};
    // EVP_DecodeBlock counts the bytes that stand for padding as part of its result. For "TQ==" it
    // returns 3; two '=' are taken off and the single byte "M" is left.
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

// GoogleTest builds a new fixture for each test, so every test here has its own sandbox process,
// with its own request log and violation count.
class SandboxProtocol : public ::testing::Test {
protected:
    SandboxProtocol()
        : sandbox(SandboxOptions{.hold_ms = 3000, .demo = false, .extra_arguments = {}}),
          client(sandbox) {}
    // Must stay declared before client: members are constructed in this order, and client is built
    // from sandbox. They are destroyed in reverse, so the client goes first.
    SandboxProcess sandbox;
    MiniClient client;
};

TEST_F(SandboxProtocol, QrLoginGoesFromWaitingToScannedToConfirmed) {
    ASSERT_TRUE(sandbox.ready());
    // The home page comes first because it sets the cookies; a login poll without
    // MM_WX_NOTIFY_STATE is recorded as a violation.
    const Fetched home = client.fetch("GET", "web", "/");
    EXPECT_EQ(client.cookie_text(), "MM_WX_NOTIFY_STATE=1; MM_WX_SOUND_STATE=1");
    const std::string script = client.fetch("GET", "login", client.jslogin_target()).body;
    EXPECT_NE(script.find("window.QRLogin.code = 200;"), std::string::npos);
    client.uuid = between(script, "\"", "\"");
    EXPECT_EQ(client.uuid, sandbox.control().latest_uuid());

    const Fetched qr = client.fetch("GET", "qr", "/qrcode/" + client.uuid, {}, {}, false);
    EXPECT_EQ(qr.content_type, "image/png");
    EXPECT_EQ(qr.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // With a hold of 200 ms and nobody scanning, the next poll soon runs out and answers 408.
    sandbox.control().set_hold(200, 200);
    EXPECT_EQ(client.poll().body, "window.code=408;");

    // A held poll is answered as soon as the phone scans, long before its hold ends.
    sandbox.control().set_hold(HOLD_MS, HOLD_MS);
    // Taken after the 408 poll, which also went to /login. Without this mark the wait below could
    // be satisfied by that old request.
    const long before_poll = last_seq(sandbox.control());
    // The poll blocks, so it runs on its own thread and uses client by reference; the test leaves
    // client alone until get() returns. If an assertion ends the test early, the future's
    // destructor still waits for the poll to finish.
    auto held = std::async(std::launch::async, [&] { return client.poll(); });
    // The scan may only follow once the poll has arrived. Otherwise the poll could find the scan
    // already done, and the test would not show that a held request is released.
    ASSERT_TRUE(sandbox.control().wait_for_request("/login", 30s, before_poll));
    ASSERT_TRUE(sandbox.control().scan());
    // The 30 s limit is well below the hold of 120 s, so a reply within it was caused by the scan.
    ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
    const std::string scanned = held.get().body;
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    ASSERT_EQ(scanned.rfind("window.code=201;window.userAvatar = 'data:img/jpg;base64,", 0), 0u);
    const std::string avatar = base64_decode(between(scanned, "base64,", "'"));
    // These three bytes open a JPEG file.
    EXPECT_EQ(avatar.substr(0, 3), "\xFF\xD8\xFF");

    // Confirmed before the poll is sent, so the poll finds the new state at once instead of being
    // held.
    ASSERT_TRUE(sandbox.control().confirm("web"));
    const std::string confirmed = client.poll().body;
    EXPECT_EQ(confirmed.rfind("window.code=200;", 0), 0u);
    const std::string redirect = between(confirmed, "redirect_uri=\"", "\"");
    EXPECT_EQ(
        redirect.rfind(
            "https://" + sandbox.host("web") + "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=", 0),
        0u);
    EXPECT_NE(redirect.find("&uuid=" + client.uuid + "&lang=zh_CN&scan="), std::string::npos);
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

TEST_F(SandboxProtocol, WholeSessionOnEitherHostHasNoViolation) {
    ASSERT_TRUE(sandbox.ready());
    // Both rounds share one sandbox, and the violations are read once after the loop, so a fault
    // on either host fails the test.
    for (const std::string host : {"web", "web_secondary"}) {
        SCOPED_TRACE(host);
        MiniClient session(sandbox);
        ASSERT_TRUE(session.sign_in(host));
        EXPECT_EQ(session.session_host, sandbox.host(host));
        EXPECT_EQ(session.skey.rfind("@crypt_", 0), 0u);
        // The ticket stays percent-encoded in the client, with its slash as %2F.
        EXPECT_NE(session.pass_ticket.find("%2F"), std::string::npos);
        EXPECT_NE(session.cookie_text().find("wxuin=" + session.wxuin), std::string::npos);
        EXPECT_NE(session.cookie_text().find("wxloadtime="), std::string::npos);

        const nlohmann::json init = session.init();
        EXPECT_EQ(init["BaseResponse"]["Ret"], 0);
        EXPECT_EQ(init["User"]["NickName"], "澜禾测试商户");
        EXPECT_EQ(init["SyncKey"]["Count"], 4);
        EXPECT_EQ(session.cookie_text().find("wxloadtime="),
                  std::string::npos);  // deleted by the reply

        // No message waits yet, so the check lasts the whole hold; 200 ms keeps that short.
        sandbox.control().set_hold(200, 200);
        EXPECT_EQ(session.sync_check().body, "window.synccheck={retcode:\"0\",selector:\"0\"}");

        // Both messages are queued before the check, which therefore reports selector 2. The sync
        // then returns them in the order they were pushed, the receipt at 0 and the picture at 1.
        sandbox.control().push_receipt(1, "12.50", "谢谢");
        sandbox.control().push({{"kind", "picture"}});
        EXPECT_EQ(session.sync_check().body, "window.synccheck={retcode:\"0\",selector:\"2\"}");
        const std::string old_key = session.sync_key;
        const nlohmann::json reply = session.sync();
        // A sync hands out a new key that the following check has to carry; sending the old one
        // again counts as a violation.
        EXPECT_NE(session.sync_key, old_key);
        ASSERT_EQ(reply["AddMsgList"].size(), 2u);
        const nlohmann::json& receipt = reply["AddMsgList"][0];
        EXPECT_EQ(receipt["MsgType"], 49);
        EXPECT_EQ(receipt["ToUserName"], init["User"]["UserName"]);
        const std::string content = receipt["Content"];
        EXPECT_EQ(between(content, "收款金额：￥", "<br/"), "12.50");
        EXPECT_EQ(between(content, "付款方留言：", "<br/"), "谢谢");
        // Only the wording between the count and the sum is matched, not the two figures.
        EXPECT_NE(between(content, ">汇总：", "<br/").find("笔收款，共计￥"), std::string::npos);
        // Ten digits is the length of a Unix time in seconds.
        EXPECT_EQ(between(content, "timestamp=", "&amp").size(), 10u);

        const nlohmann::json& picture = reply["AddMsgList"][1];
        ASSERT_NE(picture["Content"].get<std::string>().find("&lt;img length="), std::string::npos);
        // The skey begins with "@crypt_", and its @ goes into the query as %40, giving
        // "%40crypt_".
        const Fetched image = session.fetch(
            "GET", host,
            "/cgi-bin/mmwebwx-bin/webwxgetmsgimg?&MsgID=" + picture["MsgId"].get<std::string>() +
                "&skey=" + replace_all(session.skey, "@", "%40") + "&type=slave");
        EXPECT_EQ(image.body.substr(0, 3), "\xFF\xD8\xFF");

        // The next check carries the new key; no message waits.
        EXPECT_EQ(session.sync_check().body, "window.synccheck={retcode:\"0\",selector:\"0\"}");
        session.logout();
        EXPECT_EQ(session.sync_check().body, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
        // Puts back the fixture's hold, so that the second host's login starts under the same
        // conditions as the first.
        sandbox.control().set_hold(3000, 3000);
    }
    // Reports each violation with its own text, which tells more than a wrong count would.
    for (const Violation& violation : sandbox.control().violations())
        ADD_FAILURE() << violation.what;
}

TEST_F(SandboxProtocol, SecondLayoutAndOtherMessagesCarryTheirMarkers) {
    ASSERT_TRUE(client.sign_in());
    client.init();
    // Five entries give six messages: the receipt with two copies fills 0 and 1, repeat_last fills
    // 2, and the text, friend request and raw message fill 3 to 5.
    sandbox.control().push(
        {{"messages",
          {{{"kind", "receipt"},
            {"layout", 2},
            {"amount", "8.00"},
            {"remark", "小明"},
            {"order_no", "4200000000000000000000000001"},
            {"copies", 2}},
           {{"kind", "repeat_last"}},
           {{"kind", "text"}, {"content", "收款金额：￥1.00 <b>"}},
           {{"kind", "friend_request"}, {"nick_name", "新朋友"}, {"ticket", "v2_abc@stranger"}},
           {{"kind", "raw"}, {"msg_type", 49}, {"content", "a shared link"}}}}});
    const nlohmann::json reply = client.sync();
    ASSERT_EQ(reply["AddMsgList"].size(), 6u);
    const std::string second = reply["AddMsgList"][0]["Content"];
    EXPECT_EQ(between(second, "收款金额：￥", "<br/"), "8.00");
    EXPECT_EQ(between(second, "顾客昵称：", "<br/"), "小明");
    EXPECT_EQ(between(second, "交易单号：", "<br/"), "4200000000000000000000000001");
    // A date of 10 characters, a separator and a time of 8 characters make 19.
    EXPECT_EQ(between(second, "买单时间：", "<br/").size(), 19u);
    EXPECT_NE(between(second, "截止该单，", "，可点击查看详情").find("笔，共计￥"),
              std::string::npos);
    // The missing timestamp tells this layout from the first one, which has it in its content.
    EXPECT_EQ(second.find("timestamp="), std::string::npos);
    EXPECT_EQ(reply["AddMsgList"][1]["Content"], second);
    EXPECT_EQ(reply["AddMsgList"][2]["Content"], second);
    // A repeat has the same content but its own MsgId, so content alone cannot tell two deliveries
    // apart.
    EXPECT_NE(reply["AddMsgList"][1]["MsgId"], reply["AddMsgList"][2]["MsgId"]);
    EXPECT_EQ(reply["AddMsgList"][3]["MsgType"], 1);
    // The text contains the words of a receipt but has type 1, not 49. Its angle brackets arrive
    // escaped, "<b>" as "&lt;b&gt;".
    EXPECT_EQ(reply["AddMsgList"][3]["Content"], "收款金额：￥1.00 &lt;b&gt;");
    const nlohmann::json& friend_request = reply["AddMsgList"][4];
    EXPECT_EQ(friend_request["MsgType"], 37);
    EXPECT_EQ(friend_request["RecommendInfo"]["NickName"], "新朋友");
    EXPECT_EQ(friend_request["RecommendInfo"]["Ticket"], "v2_abc@stranger");
    EXPECT_EQ(reply["AddMsgList"][5]["Content"], "a shared link");
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

// The violations that one step adds, joined.
std::string new_violations(SandboxControl& control, std::size_t& seen) {
    // Reads the full list and returns the entries from seen onwards, then moves seen to the end.
    // With seen at 1 and three entries it returns the last two and sets seen to 3. The list must
    // not be cleared between calls.
    const std::vector<Violation> all = control.violations();
    std::string text;
    for (std::size_t i = seen; i < all.size(); ++i) text += all[i].what + "\n";
    seen = all.size();
    return text;
}

TEST_F(SandboxProtocol, RequestsThatFallShortAreCountedAndWrongTicketsGet1101) {
    ASSERT_TRUE(client.sign_in());
    client.init();
    sandbox.control().set_hold(100, 100);
    std::size_t seen = 0;
    // Kept so that the right key can be put back after the two requests with the wrong one.
    const std::string skey = client.skey;

    client.skey = "@crypt_wrong";
    EXPECT_EQ(client.sync_check().body, "window.synccheck={retcode:\"1101\",selector:\"0\"}");
    EXPECT_NE(new_violations(sandbox.control(), seen).find("skey \"@crypt_wrong\""),
              std::string::npos);
    // The refusal applies to the request and does not end the login: once the right skey is back,
    // a later sync adds no violation.
    EXPECT_EQ(client.sync()["BaseResponse"]["Ret"], 1101);
    EXPECT_NE(new_violations(sandbox.control(), seen).find("Skey \"@crypt_wrong\""),
              std::string::npos);
    client.skey = skey;

    // The sync check of a login confirmed on the web host belongs on the push host.
    client.sync_check("push_secondary");
    EXPECT_NE(new_violations(sandbox.control(), seen).find("uses push"), std::string::npos);

    // Saved before the sync replaces it. This step depends on sync giving a new key even though no
    // message was pushed.
    const std::string stale_key = client.sync_key;
    client.sync();
    EXPECT_EQ(new_violations(sandbox.control(), seen), "");
    client.sync_key = stale_key;
    client.sync_check();
    EXPECT_NE(new_violations(sandbox.control(), seen).find("synckey"), std::string::npos);

    // This client skips the home page and makes up its uuid, so its single poll adds two
    // violations, one for the code and one for the cookie.
    MiniClient stranger(sandbox);
    stranger.uuid = "unknown==";
    EXPECT_EQ(stranger.poll().body, "window.code=400;");
    const std::string stranger_violations = new_violations(sandbox.control(), seen);
    EXPECT_NE(stranger_violations.find("never issued"), std::string::npos);
    EXPECT_NE(stranger_violations.find("cookie MM_WX_NOTIFY_STATE=1 of the home page not sent"),
              std::string::npos);
    // By now seen equals the length of the list last read, so the separate counter must agree with
    // it.
    EXPECT_EQ(static_cast<std::size_t>(sandbox.control().violation_count()), seen);
}

TEST_F(SandboxProtocol, ExpiredCodesAndDisconnectionsAnswerAtOnce) {
    ASSERT_TRUE(sandbox.ready());
    client.fetch("GET", "web", "/");
    client.uuid = between(client.fetch("GET", "login", client.jslogin_target()).body, "\"", "\"");
    sandbox.control().set_hold(HOLD_MS, HOLD_MS);
    const long before_poll = last_seq(sandbox.control());
    auto held = std::async(std::launch::async, [&] { return client.poll(); });
    ASSERT_TRUE(sandbox.control().wait_for_request("/login", 30s, before_poll));
    // Expiry releases the held poll with 400, long before its 120 s are over.
    ASSERT_TRUE(sandbox.control().expire_qr());
    ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(held.get().body, "window.code=400;");

    // A second login in the same sandbox, with HOLD_MS still in force when its check is sent.
    MiniClient session(sandbox);
    ASSERT_TRUE(session.sign_in());
    session.init();
    // Marked after init, so only the check started next can satisfy the wait.
    const long before_check = last_seq(sandbox.control());
    auto check = std::async(std::launch::async, [&] { return session.sync_check(); });
    ASSERT_TRUE(sandbox.control().wait_for_request("/synccheck", 30s, before_check));
    // The code given here comes back as the retcode of the held check.
    ASSERT_TRUE(sandbox.control().disconnect(1102));
    ASSERT_EQ(check.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(check.get().body, "window.synccheck={retcode:\"1102\",selector:\"0\"}");
    EXPECT_FALSE(sandbox.control().disconnect());  // nothing left to lose
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

// Behind a proxy the hosts are reached at other addresses: the redirect names the proxy.
TEST_F(SandboxProtocol, HostAddressesBehindAProxyAreTheOnesNamed) {
    ASSERT_TRUE(sandbox.ready());
    // Provides the code that the confirm call below acts on; no scan is needed in between.
    ASSERT_TRUE(client.request_code());
    SandboxControl& control = sandbox.control();
    // An unknown host name, an address that is not a string and a hosts value that is not an
    // object are each refused. The default of true makes a reply without "ok" fail.
    EXPECT_FALSE(control.call("POST", "/hosts", {{"hosts", {{"nowhere", "127.0.0.1:1"}}}})
                     .value("ok", true));
    EXPECT_FALSE(control.call("POST", "/hosts", {{"hosts", {{"web", 1}}}}).value("ok", true));
    EXPECT_FALSE(control.call("POST", "/hosts", {{"hosts", "web"}}).value("ok", true));
    // Nothing has to listen at this address, since the test only reads the redirect and does not
    // follow it.
    ASSERT_TRUE(
        control.call("POST", "/hosts", {{"hosts", {{"web", "127.0.0.1:9"}}}}).value("ok", false));
    const nlohmann::json confirmed = control.call("POST", "/confirm", nlohmann::json::object());
    EXPECT_EQ(confirmed.value("redirect_uri", std::string()).rfind("https://127.0.0.1:9/", 0), 0u);
}

TEST_F(SandboxProtocol, TheLogKeepsEveryRequestAsSent) {
    ASSERT_TRUE(sandbox.ready());
    const std::string command =
        "curl -s -o /dev/null --cacert '" + sandbox.ca_path() +
        "' -H 'Zeta: 1' -H 'Alpha: 2' -H 'Content-Type: application/json' -d '{\"x\":1}' "
        "'https://" +
        sandbox.host("web") + "/cgi-bin/mmwebwx-bin/webwxinit?r=-1&lang=zh_CN&pass_ticket=a%2Fb'";
    // curl exits with 0 even for an HTTP error status, so this shows that the exchange completed,
    // not that the init was accepted.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<LoggedRequest> log = sandbox.control().requests();
    // Control calls do not appear in this log, so the request from curl stands alone.
    ASSERT_EQ(log.size(), 1u);
    const LoggedRequest& request = log[0];
    EXPECT_EQ(request.listener, "web");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.host, sandbox.host("web"));
    EXPECT_EQ(request.path, "/cgi-bin/mmwebwx-bin/webwxinit");
    // The query is logged undecoded, with %2F still in it.
    EXPECT_EQ(request.query, "r=-1&lang=zh_CN&pass_ticket=a%2Fb");
    EXPECT_EQ(request.body, "{\"x\":1}");
    // The name is looked up in lower case although curl sent "Content-Type".
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_GT(request.replied_ms, 0);  // marked before the reply left, so curl's exit finds it
    EXPECT_GE(request.replied_ms, request.received_ms);
    std::vector<std::string> names;
    for (const auto& header : request.headers) names.push_back(header.first);
    // curl puts its own Host, User-Agent and Accept first, then the -H headers in command order,
    // then Content-Length. Zeta before Alpha shows that the log does not sort them.
    const std::vector<std::string> expected = {"Host",  "User-Agent",   "Accept",        "Zeta",
                                               "Alpha", "Content-Type", "Content-Length"};
    EXPECT_EQ(names, expected);
    EXPECT_NE(request.raw_head.find("\r\nZeta: 1\r\nAlpha: 2\r\n"), std::string::npos);
    EXPECT_EQ(
        request.raw_head.rfind(
            "POST /cgi-bin/mmwebwx-bin/webwxinit?r=-1&lang=zh_CN&pass_ticket=a%2Fb HTTP/1.1\r\n",
            0),
        0u);
    EXPECT_EQ(sandbox.control().violation_count(), 1);  // an init with no login behind it
    EXPECT_TRUE(sandbox.control().clear_log());
    EXPECT_TRUE(sandbox.control().requests().empty());
}

}  // namespace
}  // namespace lanhe::testing
