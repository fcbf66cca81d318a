/*
 * Asks the service to prompt the phone and takes the uuid to poll from its reply. A watchdog
 * thread cancels the request once the limit has passed, while the calling thread waits in the
 * fetch. What arrives in time is converted to GBK and judged by push_login_uuid.
 */
#include "session/push_login.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "http/inet_fetch.h"
#include "http/request_abort.h"
#include "script/json_object.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// The service's reply is some 80 bytes.
constexpr std::size_t MAX_PUSH_REPLY_BYTES = 64u << 10;

// The uuid goes into the address of later polls, so characters such as "&" or "/", which would
// change that address, are turned down.
bool is_uuid(const Text& uuid) {
    return !uuid.empty() && uuid.size() <= MAX_PUSH_UUID_LENGTH &&
           std::all_of(uuid.begin(), uuid.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '=' || c == '_' || c == '-';
           });
}

}  // namespace

Outcome<Text, SessionError> push_login_uuid(const Text& reply) {
    using Result = Outcome<Text, SessionError>;
    JsonObject document;
    // Both members must be JSON strings: a numeric "ret" of 0 counts as refused.
    if (!document.parse(reply) || document.type_of("ret") != JSON_STRING ||
        document.get_text("ret") != "0" || document.type_of("uuid") != JSON_STRING)
        return Result::failure(SessionError::refused, "refused");
    const Text uuid = document.get_text("uuid");
    if (!is_uuid(uuid)) return Result::failure(SessionError::refused, "no usable uuid");
    return Result::success(uuid);
}

Outcome<Text, SessionError> request_push_login(const HttpSettings& http, const Text& web_host,
                                               const Text& uin, Text& cookies, Clock& clock,
                                               std::chrono::milliseconds limit) {
    CancelToken give_up;
    // Both signals are declared before the thread that uses them, so they outlive it: the jthread
    // is joined first on return.
    StopSignal answered;
    // A service that holds the request open is left after `limit`: the QR code signs in.
    std::jthread watchdog([&] {
        if (clock.sleep_for(limit, answered)) give_up.cancel();
    });
    InetFetchOptions options;
    options.cookies = &cookies;
    options.cancel = &give_up;
    options.max_body = MAX_PUSH_REPLY_BYTES;
    const Bytes body = http_fetch_inet(
        http, "https://" + web_host + "/cgi-bin/mmwebwx-bin/webwxpushloginurl?uin=" + uin, options);
    // Ends the watchdog's sleep early; otherwise the join on return would last until the limit.
    answered.request_stop();
    // Once cancelled, the outcome is no_answer even if some body came back.
    if (give_up.cancelled() || body.empty())
        return Outcome<Text, SessionError>::failure(SessionError::no_answer,
                                                    "no answer, or an empty one");
    return push_login_uuid(utf8_to_gbk(body));
}

}  // namespace lanhe
