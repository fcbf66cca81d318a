#pragma once
// Whether a sync reply was taken, and if not, why: a reply the session cannot read leaves the
// sync key as it was, so the service sends the same again, and the monitor must hear of it.
#include <cstddef>

#include "script/member_filter.h"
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

// Parses a UTF-8 reply body into `reply` as it came, keeping only the members `keep` accepts:
// a reply of tens of thousands of contacts holds no more in memory than the session reads.
void parse_reply(const Bytes& body, JsonObject& reply, const MemberFilter& keep);

// What the session reads of a sync reply (its messages, its sync key, its Ret), of an init
// reply (the user, the sync key, and the names and flags of its contacts) and of a contact
// look-up.
bool is_read_of_sync(const std::string& top_key, int depth, const std::string& key);
bool is_read_of_init(const std::string& top_key, int depth, const std::string& key);
bool is_read_of_look_up(const std::string& top_key, int depth, const std::string& key);

// What a parsed sync reply of `size` bytes is: taken, malformed or refused.
SyncReplyCheck check_sync_reply(const JsonObject& reply, std::size_t size);

// For the log: "41943040 bytes, over the limit of 33554432 bytes", "12 bytes, Ret 1205", ...
Text sync_reply_fault_text(const SyncReplyCheck& check);

}  // namespace lanhe
