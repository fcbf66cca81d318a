#pragma once
// A stored session as a sign-in leaves it, for the store's tests on a file and on a keyring.
#include <cstdint>

#include "session/stored_session.h"

namespace lanhe::testing {

inline StoredSession live_session(std::int64_t saved_at = 1766300000) {
    return {.cookies = "wxuin=42; webwx_auth_ticket=CIsBEN",
            .skey = "@crypt_ab12",
            .wxsid = "Sid+/=x",
            .wxuin = "42",
            .pass_ticket = "p%2B",
            .device_id = "e123456789012345",
            .session_host = "wx.qq.com",
            .push_host = "webpush.wx.qq.com",
            .sync_key = "1_100",
            .user_name = "@a1",
            .nick_name = "shop",
            .saved_at = saved_at};
}

}  // namespace lanhe::testing
