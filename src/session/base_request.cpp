/*
 * Writes the session's tickets as one JSON object and returns its text, which contact_look_up_body
 * embeds; each call draws another device id.
 */
#include "session/base_request.h"

#include "script/json_object.h"
#include "session/reply_values.h"
#include "text/leading_number.h"

namespace lanhe {

Text base_request(const Text& wxuin, const Text& wxsid, const Text& skey, UinAs uin_as) {
    JsonObject request;
    if (uin_as == UinAs::number) {
        // A double is exact only up to 2^53.
        request.set_number("Uin", static_cast<double>(leading_number(wxuin)));
    } else {
        request.set_member("Uin", wxuin);
    }
    request.set_member("Sid", wxsid);
    request.set_member("Skey", skey);
    request.set_member("DeviceID", make_device_id());
    return request.to_json();
}

}  // namespace lanhe
