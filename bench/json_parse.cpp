// Reading one sync reply of 100 messages (about 200 KB) the way the session reads it:
// parse, the message count, every message's fields and the new sync key.
#include <benchmark/benchmark.h>

#include <string>

#include "script/json_object.h"
#include "text/encoding.h"

namespace {

using lanhe::JsonObject;
using lanhe::Text;

const std::string USER = "@4f1e6a2b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f";

// The result is pasted as it is between the quotes of a JSON string, so it's already escaped for
// JSON: \\\" in the source leaves \" in the reply, and \\n leaves a backslash and an n that
// parsing turns into a line break. The XML markup is escaped once more as entities, which JSON
// parsing leaves alone.
std::string receipt_content(int i) {
    std::string amount = std::to_string(i + 1) + ".00";
    std::string text =
        "&lt;?xml version=\\\"1.0\\\"?&gt;&lt;msg&gt;&lt;appmsg appid=\\\"\\\" sdkver=\\\"0\\\"&gt;"
        "&lt;title&gt;&lt;![CDATA[微信支付收款" +
        amount +
        "元]]&gt;&lt;/title&gt;"
        "&lt;des&gt;&lt;![CDATA[收款金额￥" +
        amount + "\\n付款方备注顾客" + std::to_string(i) + "\\n汇总今日第" + std::to_string(i + 1) +
        "笔收款，共计￥" + amount +
        "\\n备注收款成功，已存入零钱。点击可查看详情]]&gt;"
        "&lt;/des&gt;&lt;type&gt;5&lt;/type&gt;&lt;url&gt;&lt;![CDATA[https://"
        "payapp.weixin.qq.com/payf2f/jumpf2fbill?timestamp=" +
        std::to_string(1489393629 + i) + "&amp;openid=oK1x2y3z4" + std::to_string(i) +
        "&amp;billno=1000" + std::to_string(100000 + i) + "]]&gt;&lt;/url&gt;";
    // Pads with whole items until the text has at least 1500 bytes of UTF-8, so 100 messages carry
    // 150,000 bytes or more in Content alone.
    while (text.size() < 1500)
        text += "&lt;item&gt;&lt;![CDATA[详情 " + amount + "]]&gt;&lt;/item&gt;";
    return text + "&lt;/appmsg&gt;&lt;/msg&gt;";
}

// Joined by hand, with no escaping done here: whatever is put in must already be valid inside a
// JSON string.
std::string message(int i) {
    // Messages 9, 19, ... 99 get type 37, ten in the hundred. Their content is built like that of
    // the others.
    const std::string type = i % 10 == 9 ? "37" : "49";
    // The id goes in twice, here as a string and in NewMsgId as a number. It fits a 64-bit integer
    // but is beyond 2^53, where a double no longer holds every integer exactly.
    return std::string("{\"MsgId\":\"") + std::to_string(5000000000000000000LL + i) +
           "\",\"FromUserName\":\"" + USER + "\",\"ToUserName\":\"@self" + std::to_string(i) +
           "\",\"MsgType\":" + type + ",\"Content\":\"" + receipt_content(i) +
           "\",\"Status\":3,\"ImgStatus\":1,\"CreateTime\":" + std::to_string(1489393629 + i) +
           ",\"VoiceLength\":0,\"PlayLength\":0,\"FileName\":\"微信支付收款\",\"FileSize\":\"\","
           "\"MediaId\":\"\",\"Url\":\"https://payapp.weixin.qq.com/payf2f/jumpf2fbill\","
           "\"AppMsgType\":5,\"StatusNotifyCode\":0,\"StatusNotifyUserName\":\"\","
           "\"RecommendInfo\":{\"UserName\":\"@friend" +
           std::to_string(i) + "\",\"NickName\":\"顾客" + std::to_string(i) +
           "\",\"QQNum\":0,\"Province\":\"\",\"City\":\"\",\"Content\":\"\",\"Signature\":\"\","
           "\"Alias\":\"\",\"Scene\":0,\"VerifyFlag\":0,\"AttrStatus\":0,\"Sex\":0,\"Ticket\":"
           "\"v2_" +
           std::to_string(i) +
           "\",\"OpCode\":0},\"ForwardFlag\":0,\"AppInfo\":{\"AppID\":\"\","
           "\"Type\":0},\"HasProductId\":0,\"Ticket\":\"\",\"ImgHeight\":0,\"ImgWidth\":0,"
           "\"SubMsgType\":0,\"NewMsgId\":" +
           std::to_string(5000000000000000000LL + i) +
           ",\"OriContent\":\"\",\"EncryFileName\":\"\"}";
}

// The reply as the session hands it to parse: GBK text.
Text sync_reply() {
    // AddMsgCount is written out here and must match the loop's 100.
    std::string reply =
        "{\"BaseResponse\":{\"Ret\":0,\"ErrMsg\":\"\"},\"AddMsgCount\":100,"
        "\"AddMsgList\":[";
    for (int i = 0; i < 100; ++i) reply.append(i ? "," : "").append(message(i));
    reply +=
        "],\"ModContactCount\":0,\"ModContactList\":[],\"DelContactCount\":0,"
        "\"DelContactList\":[],\"ModChatRoomMemberCount\":0,\"ModChatRoomMemberList\":[],"
        "\"Profile\":{\"BitFlag\":0,\"UserName\":{\"Buff\":\"\"},\"NickName\":{\"Buff\":\"\"}},"
        "\"ContinueFlag\":0,\"SyncKey\":{\"Count\":4,\"List\":[{\"Key\":1,\"Val\":651234567},"
        "{\"Key\":2,\"Val\":651234890},{\"Key\":3,\"Val\":651234001},{\"Key\":1000,"
        "\"Val\":1489393629}]},\"SKey\":\"@crypt_1a2b3c4d_0123456789abcdef\","
        "\"SyncCheckKey\":{\"Count\":4,\"List\":[]}}";
    return lanhe::utf8_to_gbk(reply);
}

// Everything the session takes from a sync reply; returns the bytes read.
std::size_t read_reply(const Text& reply) {
    // A new object for each call, so every iteration pays for a full parse.
    JsonObject b;
    b.parse(reply);
    std::size_t total = 0;
    // The length is asked of the list itself; the AddMsgCount field isn't read.
    const int n = b.count("AddMsgList");
    for (int i = 0; i < n; ++i) {
        // Each field is looked up by its full path from the root, such as
        // AddMsgList[7].RecommendInfo.Ticket. That makes 8 lookups a message and 800 for the
        // sample reply, on top of the parse.
        const std::string at = "AddMsgList[" + std::to_string(i) + "]";
        for (const char* field :
             {".FromUserName", ".ToUserName", ".MsgType", ".Content", ".MsgId",
              ".RecommendInfo.Ticket", ".RecommendInfo.UserName", ".RecommendInfo.NickName"})
            total += b.get_text(at + field).size();
    }
    // The sample has 4 pairs, so 8 more lookups.
    const int m = b.count("SyncKey.List");
    for (int i = 0; i < m; ++i) {
        const std::string at = "SyncKey.List[" + std::to_string(i) + "]";
        total += b.get_text(at + ".Key").size() + b.get_text(at + ".Val").size();
    }
    // The sum makes the result depend on every field read, and a zero tells the caller that
    // nothing was found.
    return total;
}

void BM_ReadSyncReply(benchmark::State& state) {
    const Text reply = sync_reply();
    // Run once before timing, so that a sample that yields no text is reported instead of being
    // measured as a very fast read.
    if (read_reply(reply) == 0) state.SkipWithError("the sample reply does not read");
    for (auto _ : state) benchmark::DoNotOptimize(read_reply(reply));
    // Counted in GBK bytes, the form that parse receives.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_ReadSyncReply)->Unit(benchmark::kMillisecond);

// The same with the session's conversion of the UTF-8 body to GBK before parse.
void BM_ConvertAndReadSyncReply(benchmark::State& state) {
    // Turned back into UTF-8 outside the loop, so only the conversion to GBK is timed.
    const std::string body = lanhe::gbk_to_utf8(sync_reply());
    for (auto _ : state) benchmark::DoNotOptimize(read_reply(lanhe::utf8_to_gbk(body)));
    // Counted in UTF-8 bytes, where a Chinese character takes 3 instead of GBK's 2. The cost of
    // the conversion therefore shows in the difference between the two benchmarks' times, not
    // between their byte rates.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ConvertAndReadSyncReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
