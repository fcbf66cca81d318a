// Asking the service who a sender is.
#include <mutex>

#include "http/inet_fetch.h"
#include "script/json_object.h"
#include "session/base_request.h"
#include "session/identifiers.h"
#include "session/reply_limits.h"
#include "session/sync_reply.h"
#include "session/wx_session.h"
#include "text/encoding.h"

namespace lanhe {

// Sends the user names with the session's tickets and reads the contacts from the JSON reply. The
// lock is held through the whole exchange, so tickets, host and cookies belong together, and
// whoever else takes lock_ waits until it ends.
std::optional<std::vector<Contact>> WxSession::look_up_contacts(
    const std::vector<Text>& user_names) {
    std::lock_guard hold(lock_);
    InetFetchOptions options;
    options.method = 1;
    // The conversion comes after the JSON is built, so tickets and names become UTF-8 together, as
    // the header declares.
    options.body_text = gbk_to_utf8(
        contact_look_up_body(base_request(wxuin, wxsid, skey, UinAs::number), user_names));
    options.headers = "Content-Type: application/json;charset=UTF-8";
    options.cookies = &cookie_text;
    options.cancel = &cancel_;
    options.max_body = MAX_CONTACT_REPLY_BYTES;
    JsonObject reply;
    parse_reply(http_fetch_inet(http_,
                                "https://" + session_host +
                                    "/cgi-bin/mmwebwx-bin/webwxbatchgetcontact?type=ex&r=" +
                                    make_time_stamp() + "&pass_ticket=" + pass_ticket,
                                options),
                reply, is_read_of_look_up);
    return looked_up_contacts(reply);
}

}  // namespace lanhe
