#pragma once
// Whether a sync reply was taken, and if not, why: a reply the session cannot read leaves the
// sync key as it was, so the service sends the same again, and the monitor must hear of it.
#include <cstddef>

#include "text/types.h"

namespace lanhe {

class JsonObject;

enum class SyncReplyFault {
    none,       // taken: its messages were handed over, its sync key kept
    no_reply,   // the request got no response (network, time-out, cut short)
    too_large,  // the body passed MAX_REPLY_BYTES
    malformed,  // no JSON object, or its messages or sync key past the limits
    refused,    // "BaseResponse.Ret" is there but neither 0 nor a code of a lost session
};

struct SyncReplyCheck {
    SyncReplyFault fault = SyncReplyFault::none;
    std::size_t size = 0;  // bytes of the body; for too_large, what the response announced
    Text ret;              // "BaseResponse.Ret" as the reply gave it

    bool taken() const { return fault == SyncReplyFault::none; }
};

// Retcodes after which the service never answers the session again: signed out on the
// phone (1100), tickets refused (1101), cookies refused (1102).
bool is_lost_session_code(long long code);

// Parses a UTF-8 reply body into `reply`, letting go of each copy as soon as the next one
// is made, so that a large reply is held in memory no more than twice.
void parse_reply(Bytes body, JsonObject& reply);

// What a parsed sync reply of `size` bytes is: taken, malformed or refused.
SyncReplyCheck check_sync_reply(const JsonObject& reply, std::size_t size);

// For the log: "41943040 bytes, over the limit of 33554432 bytes", "12 bytes, Ret 1205", ...
Text sync_reply_fault_text(const SyncReplyCheck& check);

}  // namespace lanhe
