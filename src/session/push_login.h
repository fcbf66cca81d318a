#pragma once
// The login the phone confirms with one tap, for an account the program knew: the service is
// asked to put a prompt on the phone, and the uuid it names is polled like a QR code's.
#include <chrono>

#include "http/http_settings.h"
#include "platform/clock.h"
#include "session/session_error.h"
#include "text/types.h"

namespace lanhe {

// How long the service has to answer the request at all.
inline constexpr std::chrono::milliseconds PUSH_LOGIN_LIMIT{60000};
// The longest uuid taken from the reply (the service's are a dozen characters).
inline constexpr std::size_t MAX_PUSH_UUID_LENGTH = 64;

// The uuid of a reply {"ret":"0","msg":"all ok","uuid":"…"}; a failure (`refused`) for any
// other reply, or a uuid of other characters than letters, digits and "=_-".
Outcome<Text, SessionError> push_login_uuid(const Text& reply);

// GET https://<web_host>/cgi-bin/mmwebwx-bin/webwxpushloginurl?uin=<uin> with `cookies`
// (merged with the reply's); the uuid to poll, or a failure when the service refused or
// answered nothing usable (`refused`), or did not answer within `limit` on `clock`
// (`no_answer`).
Outcome<Text, SessionError> request_push_login(const HttpSettings& http, const Text& web_host,
                                               const Text& uin, Text& cookies, Clock& clock,
                                               std::chrono::milliseconds limit = PUSH_LOGIN_LIMIT);

}  // namespace lanhe
