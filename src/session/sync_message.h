#pragma once
// One new message as the sync call hands it to the monitor.
#include "text/types.h"

namespace lanhe {

struct SyncMessage {
    Text from_user_name;  // the sender; for a friend request (type "37") the person asking
    Text to_user_name;
    Text msg_type;             // decimal text: "1", "37", "49", ...
    Text content;              // as the service sends it, HTML escapes ("&lt;") left in
    int from_other = 0;        // 0 when sent by the signed-in user, else 1
    Bytes image;               // the picture of a picture message, else empty
    Text recommend_ticket;     // friend requests only
    Text recommend_nick_name;  // friend requests only
};

}  // namespace lanhe
