#include "session/reply_limits.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "script/json_object.h"

namespace lanhe {
namespace {

bool is_short_number(const Text& text) {
    return !text.empty() && text.size() <= MAX_SYNC_KEY_DIGITS &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_ticket_char(unsigned char c) {
    return std::isalnum(c) != 0 || Text("@%+/=_.*-").find(static_cast<char>(c)) != Text::npos;
}

// How many elements the member at `path` has when it is a list no longer than `most`: 0 when
// it is missing or null, no value when it is anything else. Only an array is a list: a string
// or an object counted as one would be read character by character or member by member.
std::optional<int> list_length(const JsonObject& reply, const Text& path, int most) {
    const int type = reply.type_of(path);
    if (type == JSON_NULL) return 0;
    if (type != JSON_ARRAY) return std::nullopt;
    const int length = reply.count(path);
    if (length > most) return std::nullopt;
    return length;
}

}  // namespace

std::optional<Text> sync_key_of(const JsonObject& reply) {
    const std::optional<int> pairs = list_length(reply, "SyncKey.List", MAX_SYNC_KEY_PAIRS);
    if (!pairs) return std::nullopt;
    Text key;
    for (int i = 0; i < *pairs; ++i) {
        const Text item = "SyncKey.List[" + std::to_string(i) + "]";
        const Text number = reply.get_text(item + ".Key");
        const Text value = reply.get_text(item + ".Val");
        if (!is_short_number(number) || !is_short_number(value)) return std::nullopt;
        if (!key.empty()) key += "|";
        key += number + "_" + value;
    }
    return key;
}

std::optional<int> sync_message_count(const JsonObject& reply) {
    return list_length(reply, "AddMsgList", MAX_SYNC_MESSAGES);
}

bool is_usable_ticket(const Text& ticket) {
    return ticket.size() <= MAX_TICKET_LENGTH &&
           std::all_of(ticket.begin(), ticket.end(),
                       [](unsigned char c) { return is_ticket_char(c); });
}

}  // namespace lanhe
