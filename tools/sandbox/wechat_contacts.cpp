// The contacts the service describes: the pay-notice account, a customer, a group; and the
// look-up of contacts by user name (webwxbatchgetcontact).
#include "wechat_service.h"

#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

Json WeChatService::known_contact(const std::string& user_name) const {
    // WeChat Pay is an official account: its VerifyFlag is 24, as the service gives it.
    if (user_name == pay_account_) return contact_json(pay_account_, "微信支付", 24);
    if (user_name == contact_) return contact_json(contact_, "老顾客");
    if (user_name == group_) {
        Json group = contact_json(group_, "收银群");
        group["MemberCount"] = 2;
        group["ContactFlag"] = 2;
        return group;
    }
    // Null stands for an unknown user name; batch_get_contact leaves such entries out of its
    // answer.
    return nullptr;
}

Json WeChatService::changed_contact(int n) const {
    // 42 becomes "000042", and the user name is "@", 58 zeros and those six digits, 65 characters
    // in all. The numbers repeat after a million: 1000042 gives the same contact as 42.
    std::string number = std::to_string(n % 1000000);
    number.insert(0, 6 - number.size(), '0');
    return contact_json("@" + std::string(58, '0') + number, "联系人" + number);
}

// Without "from" the fallback is the sender. `error` is written only for an unknown name, together
// with an empty result, so it has to point to a string.
std::string WeChatService::sender_of(const Json& message, const std::string& fallback,
                                     std::string* error) {
    if (!message.contains("from")) return fallback;
    const std::string from = json_text(message, "from");
    if (from == "pay_account") return pay_account_;
    if (from == "contact") return contact_;
    if (from == "group") return group_;
    *error = "from is pay_account, contact or group";
    return {};
}

Reply WeChatService::batch_get_contact(const Request& request) {
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
    const Json body = Json::parse(request.body, nullptr, false);
    const Json& base = json_member(body, "BaseRequest");
    Lock lock(mutex_);
    Login* login = find_sid(json_text(base, "Sid"));
    const Json refused = {{"BaseResponse", {{"Ret", 1101}, {"ErrMsg", ""}}},
                          {"Count", 0},
                          {"ContactList", Json::array()}};
    if (!login) {
        violation(request, "contact look-up with a wxsid of no login");
        return json_reply(refused);
    }
    check_session_host(request, *login);
    check_session_cookies(request, *login);
    check_device_id(request, json_text(base, "DeviceID"));
    // A violation here is only logged and the request goes on. The refusal is for a missing login,
    // failed base tickets or a login no longer alive.
    if (parameter(request.query, "type") != "ex") violation(request, "type is not ex");
    if (!all_digits(parameter(request.query, "r"), 13))
        violation(request, "r is not a 13-digit time stamp");
    if (!check_base_tickets(request, base, *login) || !alive(*login)) return json_reply(refused);
    const Json& list = json_member(body, "List");
    const Json& count = json_member(body, "Count");
    // The type tests come first, since get<long long> throws on a value such as a string.
    if (!list.is_array() || !count.is_number_integer() || count.get<long long>() != ssize(list))
        violation(request, "Count is not the number of List entries");
    Json contacts = Json::array();
    // The conditional makes a temporary array, which the range-for keeps alive for the loop; a
    // List of another type gives no rounds.
    for (const Json& entry : list.is_array() ? list : Json::array()) {
        if (!entry.is_object() || !json_member(entry, "UserName").is_string() ||
            json_member(entry, "EncryChatRoomId") != "")
            violation(request, "a List entry is not {\"UserName\":..,\"EncryChatRoomId\":\"\"}");
        Json contact = known_contact(json_text(entry, "UserName"));
        if (!contact.is_null()) contacts.push_back(std::move(contact));
    }
    // Count is the number of contacts found, which can be less than the number asked for.
    return json_reply({{"BaseResponse", {{"Ret", 0}, {"ErrMsg", ""}}},
                       {"Count", contacts.size()},
                       {"ContactList", contacts}});
}

}  // namespace sandbox
