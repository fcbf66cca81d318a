// Ticket exchange after the phone's confirmation, and the start of the web session.
#include <mutex>
#include <optional>

#include "http/inet_fetch.h"
#include "http/object_fetch.h"
#include "script/json_object.h"
#include "session/base_request.h"
#include "session/identifiers.h"
#include "session/reply_limits.h"
#include "session/sync_reply.h"
#include "session/wx_session.h"
#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {

namespace {

const Text LOGIN_DONE_PHRASE = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6";  // 登陆成功

// A service's message longer than this is cut, at a character's end: it goes into one line of
// the window.
constexpr std::size_t LONGEST_REFUSAL = 240;

Text cut_to_length(const Text& text, std::size_t longest) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + gbk_char_length(text, end);
        if (next > longest) break;
        end = next;
    }
    return text.substr(0, end);
}

// What the user is told of a ticket reply that gave no tickets: the service's own message for
// a refusal (ret 1203 and the others), else what was wrong with the reply.
Text refusal_of(const Text& reply) {
    const Text ret = text_between(reply, "<ret>", "</ret>");
    if (ret.empty() || ret == "0") {
        return gbk("微信的登录回复无法识别，没有拿到登录凭据");
    }
    const Text message = trim_spaces(text_between(reply, "<message>", "</message>"));
    if (message.empty()) {
        return gbk("微信拒绝了这次登录（错误码 ") + cut_to_length(ret, 12) + gbk("）");
    }
    Text line = replace_text(replace_text(message, "\r", ""), "\n", " ");
    return cut_to_length(line, LONGEST_REFUSAL);
}

}  // namespace

bool WxSession::complete_login(Text* refusal) {
    {
        std::lock_guard hold(lock_);
        ObjectFetchOptions options;
        options.cookies = &cookie_text;
        options.no_redirect = true;
        options.cancel = &cancel_;
        int status = 0;
        options.status_out = &status;
        const Text reply = utf8_to_gbk(http_fetch_object(http_, redirect_uri, options));
        // No answer at all is the network's fault: the confirmed code may still be exchanged.
        const auto refuse = [&] {
            if (refusal && status != 0) {
                *refusal = refusal_of(reply);
            }
            return false;
        };
        if (text_between(reply, "<ret>", "</ret>") != "0") {
            return refuse();
        }
        const Text tickets[] = {text_between(reply, "<skey>", "</skey>"),
                                text_between(reply, "<wxsid>", "</wxsid>"),
                                text_between(reply, "<wxuin>", "</wxuin>"),
                                text_between(reply, "<pass_ticket>", "</pass_ticket>")};
        // A ticket with a space or a line break in it would break every later request.
        for (const Text& ticket : tickets) {
            if (!is_usable_ticket(ticket)) {
                return refuse();
            }
        }
        skey = tickets[0];
        wxsid = tickets[1];
        wxuin = tickets[2];
        pass_ticket = tickets[3];
    }
    // Spoken outside the lock: fetching the phrase must not hold up a quit.
    speak_(LOGIN_DONE_PHRASE);
    return true;
}

Text WxSession::init_headers() const {
    if (session_host == hosts_.web) {
        return "Host: " + hosts_.web +
               "\r\nConnection: keep-alive"
               "\r\nAccept: application/json, text/plain, */*"
               "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like "
               "Gecko) Chrome/51.0.2704.63 Safari/537.36"
               "\r\nContent-Type: application/json;charset=UTF-8"
               "\r\nReferer: https://" +
               hosts_.web + "/";
    }
    return "Host:" + hosts_.web_secondary + "\r\nOrigin:https://" + hosts_.web_secondary +
           "\r\nReferer:https://" + hosts_.web_secondary +
           "/?&lang=zh_CN\r\n"
           "User-Agent:Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/55.0.2883.87 Safari/537.36\r\n";
}

void WxSession::init_session(Text& nick_name_out) {
    std::lock_guard hold(lock_);
    // All four values are strings here, "Uin" too.
    JsonObject body;
    body.set_member("BaseRequest", base_request(wxuin, wxsid, skey, UinAs::text), true);

    InetFetchOptions options;
    options.method = 1;
    options.body_text = body.to_json();
    options.cookies = &cookie_text;
    options.headers = init_headers();
    options.cancel = &cancel_;
    options.max_body = MAX_REPLY_BYTES;
    JsonObject reply;
    parse_reply(http_fetch_inet(http_,
                                "https://" + session_host + "/cgi-bin/mmwebwx-bin/webwxinit?r=-" +
                                    random_digits(9) + "&lang=zh_CN&pass_ticket=" + pass_ticket,
                                options),
                reply, is_read_of_init);
    // A reply past the limits is no answer at all.
    const std::optional<Text> fresh_key = sync_key_of(reply);
    if (!fresh_key) {
        reply.clear();
    }

    nick_name = reply.get_text("User.NickName");
    nick_name_out = nick_name;
    user_name = reply.get_text("User.UserName");
    init_contacts = contacts_at(reply, "ContactList");
    // A fresh key replaces the one kept; none leaves it as it was.
    if (fresh_key && !fresh_key->empty()) {
        sync_key = *fresh_key;
    }
}

}  // namespace lanhe
