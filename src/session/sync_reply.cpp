/*
 * Parses service replies under a filter that drops unneeded members, and judges whether a sync
 * reply can be used. The filters decide from a member's depth and name, with depth 1 meaning the
 * top level of the reply. check_sync_reply sorts a parsed reply into a fault or none and keeps its
 * size and, when the shape is right, its Ret text. sync_reply_fault_text then words that result
 * for the log.
 */
#include "session/sync_reply.h"

#include <string>

#include "script/json_object.h"
#include "session/reply_limits.h"
#include "text/leading_number.h"

namespace lanhe {
namespace {

// Takes an optional minus and at least one digit: "-5" passes, while "-", "+5" and the empty text
// do not.
bool is_number_text(const Text& text) {
    if (text.empty()) return false;
    const std::size_t digits = text.front() == '-' ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == Text::npos;
}

}  // namespace

void parse_reply(const Bytes& body, JsonObject& reply, const MemberFilter& keep) {
    reply.parse_utf8(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                     keep);
}

// Below the top level everything passes, so the three kept members stay whole.
bool is_read_of_sync(const std::string&, int depth, const std::string& key) {
    return depth != 1 || key == "BaseResponse" || key == "AddMsgList" || key == "SyncKey";
}

bool is_read_of_look_up(const std::string& top_key, int depth, const std::string& key) {
    if (depth == 1) return key == "BaseResponse" || key == "ContactList";
    // The members of each contact; what they hold (a group's members) goes.
    if (top_key == "ContactList" && depth == 3)
        return key == "UserName" || key == "NickName" || key == "Alias" || key == "VerifyFlag";
    return true;
}

bool is_read_of_init(const std::string& top_key, int depth, const std::string& key) {
    if (depth == 1)
        return key == "BaseResponse" || key == "User" || key == "SyncKey" || key == "ContactList";
    return is_read_of_look_up(top_key, depth, key);
}

bool is_lost_session_code(long long code) {
    return code == 1100 || code == 1101 || code == 1102;
}

SyncReplyCheck check_sync_reply(const JsonObject& reply, std::size_t size) {
    SyncReplyCheck check{.fault = SyncReplyFault::none, .size = size, .ret = {}};
    // sync_messages dereferences both results unchecked, so a reply lacking either must stop here.
    if (reply.type_of() != JSON_OBJECT || !sync_message_count(reply) || !sync_key_of(reply)) {
        check.fault = SyncReplyFault::malformed;
        return check;
    }
    // A lost session's reply is taken: the sync check that follows tells the loss. A reply
    // without the member is read as it stands.
    check.ret = reply.get_text("BaseResponse.Ret");
    // A missing Ret, "0" and "1101" pass, while "1205" is refused. The test of the whole text
    // comes before the conversion, so "1100x" is refused as well.
    const bool usable =
        check.ret.empty() || check.ret == "0" ||
        (is_number_text(check.ret) && is_lost_session_code(leading_number(check.ret)));
    if (!usable) check.fault = SyncReplyFault::refused;
    return check;
}

Text sync_reply_fault_text(const SyncReplyCheck& check) {
    const Text size = std::to_string(check.size) + " bytes";
    switch (check.fault) {
        case SyncReplyFault::none:
            return size + ", taken";
        case SyncReplyFault::no_reply:
            return "no response";
        case SyncReplyFault::too_large:
            return size + ", over the limit of " + std::to_string(MAX_REPLY_BYTES) + " bytes";
        case SyncReplyFault::malformed:
            return size + ", not a sync reply the session can read";
        case SyncReplyFault::refused:
            // The service's own text goes into the log only when it is a short number.
            if (!is_number_text(check.ret) || check.ret.size() > 20)
                return size + ", Ret not a number";
            // A reply of 512 bytes refused with 1205 reads "512 bytes, Ret 1205".
            return size + ", Ret " + check.ret;
    }
    // Reached by a fault value that none of the cases names.
    return size;
}

}  // namespace lanhe
