// The session's reading of the service's replies: the login code, the login poll, the ticket
// exchange, the init, the sync check and the sync, each answered with the fuzzer's reply in
// place of the network. The input is a choice byte (the step; whether the exchanges break off;
// whether the rest is one reply or several), then the replies, separated by NUL bytes when
// several: each is its header block up to the first empty line, then its body; a reply
// without an empty line is a body under a plain "200 OK". Every request takes the next reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_transfer.h"
#include "fuzz_input.h"
#include "platform/clock.h"
#include "session/wx_session.h"

namespace {

using lanhe::Text;
using lanhe::WxSession;

const std::string PLAIN_HEADERS = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

lanhe::TransferResult reply_of(const std::string& reply, bool broken) {
    const std::size_t end = reply.find("\r\n\r\n");
    lanhe::TransferResult result;
    result.stage = broken ? lanhe::TransferStage::read : lanhe::TransferStage::done;
    result.header_block = end == std::string::npos ? PLAIN_HEADERS : reply.substr(0, end + 4);
    const std::size_t space = result.header_block.find(' ');
    if (space != std::string::npos)
        result.status = std::strtol(result.header_block.substr(space + 1, 3).c_str(), nullptr, 10);
    const std::string body = end == std::string::npos ? reply : reply.substr(end + 4);
    result.body.assign(body.begin(), body.end());
    return result;
}

void answer_with(std::uint8_t choice, lanhe::fuzz::FuzzInput& input) {
    const bool broken = (choice & 0x80) != 0;
    std::vector<lanhe::TransferResult> replies;
    if ((choice & 0x40) == 0) {
        replies.push_back(reply_of(input.rest(), broken));
    } else {
        while (!input.empty()) replies.push_back(reply_of(input.piece(), broken));
    }
    lanhe::fuzz::set_fake_replies(std::move(replies));
}

// A session as it stands after a login, so that every step sends what it would.
void sign_in(WxSession& session) {
    session.cookie_text = "wxuin=1000001; wxsid=abc";
    session.redirect_uri = "https://wx.qq.com/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=t";
    session.push_host = "webpush.wx.qq.com";
    session.skey = "@crypt_1_skey";
    session.wxsid = "sid";
    session.wxuin = "1000001";
    session.pass_ticket = "pass";
    session.session_host = "wx.qq.com";
    session.user_name = "@self";
    session.sync_key = "1_100|2_200";
}

void run_step(WxSession& session, std::uint8_t step) {
    switch ((step & 0x3F) % 6) {
        case 0: {
            Text uuid;
            session.get_qr_code(uuid);
            break;
        }
        case 1: {
            Text cookies = session.cookie_text;
            lanhe::Bytes avatar;
            session.poll_login("uuid", cookies, avatar);
            break;
        }
        case 2:
            session.complete_login();
            break;
        case 3: {
            Text nick_name;
            session.init_session(nick_name);
            break;
        }
        case 4: {
            int news = -1;
            session.sync_check(news);
            session.last_sync_check_replied();
            break;
        }
        default: {
            std::vector<lanhe::SyncMessage> messages;
            session.sync_messages(messages);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.choice();
    answer_with(choice, input);

    lanhe::SystemClock clock;
    WxSession session(lanhe::ServiceHosts{}, {}, clock, [](const Text&) {});
    sign_in(session);
    run_step(session, choice);
    // What one reply left behind goes out with the next request.
    run_step(session, static_cast<std::uint8_t>(choice + 1));
    return 0;
}
