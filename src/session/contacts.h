#pragma once
// The contacts the service describes: in the init reply's "ContactList", and in the answer
// to a contact look-up (webwxbatchgetcontact). The monitor needs them to tell the pay-notice
// account from everybody else.
#include <optional>
#include <vector>

#include "text/types.h"

namespace lanhe {

class JsonObject;

struct Contact {
    Text user_name;  // the service's name for the contact in this session ("@1f3a...")
    Text nick_name;
    Text alias;
    long long verify_flag = 0;  // non-zero for official accounts

    bool is_official() const { return verify_flag != 0; }
};

// The contacts listed at `path` ("ContactList"), in order; none when it is no list.
std::vector<Contact> contacts_at(const JsonObject& reply, const Text& path);

// The body of a look-up of `user_names`: the block of the session's tickets, "Count" and
// "List" with one {"UserName":..,"EncryChatRoomId":""} each.
Text contact_look_up_body(const Text& base_request, const std::vector<Text>& user_names);

// The contacts of a look-up reply; no value when the reply is none the service gives
// ("BaseResponse.Ret" not 0, or no "ContactList" list).
std::optional<std::vector<Contact>> looked_up_contacts(const JsonObject& reply);

}  // namespace lanhe
