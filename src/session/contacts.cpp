/*
 * Builds the body of a contact look-up and reads contacts back out of parsed replies.
 * looked_up_contacts first checks the service's verdict, then leaves the list to contacts_at,
 * which addresses each member by a path such as "ContactList[0].UserName".
 */
#include "session/contacts.h"

#include <string>

#include "script/json_object.h"
#include "text/leading_number.h"

namespace lanhe {

std::vector<Contact> contacts_at(const JsonObject& reply, const Text& path) {
    std::vector<Contact> contacts;
    if (reply.type_of(path) != JSON_ARRAY) return contacts;
    const int count = reply.count(path);
    contacts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Text item = path + "[" + std::to_string(i) + "]";
        contacts.push_back({.user_name = reply.get_text(item + ".UserName"),
                            .nick_name = reply.get_text(item + ".NickName"),
                            .alias = reply.get_text(item + ".Alias"),
                            .verify_flag = leading_number(reply.get_text(item + ".VerifyFlag"))});
    }
    return contacts;
}

Text contact_look_up_body(const Text& base_request, const std::vector<Text>& user_names) {
    JsonObject body;
    body.set_member("BaseRequest", base_request, true);
    body.set_number("Count", static_cast<double>(user_names.size()));
    JsonObject list;
    // Made an array up front, so that no names still give a list.
    list.reset_as(JSON_ARRAY);
    JsonObject entry;
    for (std::size_t i = 0; i < user_names.size(); ++i) {
        // One object serves all entries and is emptied before each.
        entry.clear();
        entry.set_member("UserName", user_names[i]);
        entry.set_member("EncryChatRoomId", "");
        // The flag inserts the entry as JSON; without it the object would be written as a quoted
        // string.
        list.set_element(static_cast<int>(i), entry.to_json(), true);
    }
    body.set_member("List", list.to_json(), true);
    return body.to_json();
}

std::optional<std::vector<Contact>> looked_up_contacts(const JsonObject& reply) {
    if (reply.get_text("BaseResponse.Ret") != "0" || reply.type_of("ContactList") != JSON_ARRAY)
        return std::nullopt;
    // An empty list is still an answer, unlike no value.
    return contacts_at(reply, "ContactList");
}

}  // namespace lanhe
