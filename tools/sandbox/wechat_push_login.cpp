// The push login: a known account's web client asks the service to have the phone confirm
// the next login with one tap, and polls the uuid it is given like a QR code's.
#include "wechat_service.h"

#include <algorithm>

#include "random_text.h"
#include "wechat_login_state.h"
#include "wechat_replies.h"

namespace sandbox {

Reply WeChatService::push_login(const Request& request) {
    const std::string uin = parameter(request.query, "uin");
    const HeaderList sent = cookie_items(request.header("Cookie"));
    const auto sent_value = [&sent](const std::string& name) {
        for (const auto& [key, value] : sent)
            if (key == name) return value;
        return std::string();
    };
    Lock lock(mutex_);
    if (push_refusals_ > 0) {
        --push_refusals_;
        if (push_refusal_status_ == 400) return text_reply("text/plain", "Bad Request", 400);
        return json_reply({{"ret", "1"}, {"msg", "refused"}});
    }
    // The account is known by a sign-in of its own whose auth ticket the client still holds.
    const auto known = std::find_if(logins_.begin(), logins_.end(), [&](const auto& login) {
        return !uin.empty() && login->wxuin == uin && sent_value("wxuin") == uin &&
               std::any_of(login->cookies.begin(), login->cookies.end(), [&](const auto& item) {
                   return item.first == "webwx_auth_ticket" &&
                          item.second == sent_value("webwx_auth_ticket");
               });
    });
    if (known == logins_.end()) return json_reply({{"ret", "1"}, {"msg", "no such account"}});
    auto login = std::make_unique<Login>();
    login->uuid = random_alnum(10) + "==";
    login->account_uin = uin;
    login->nick_name = (*known)->nick_name;
    const std::string uuid = login->uuid;
    logins_.push_back(std::move(login));
    changed_.notify_all();
    return json_reply({{"ret", "0"}, {"msg", "all ok"}, {"uuid", uuid}});
}

ControlResult WeChatService::refuse_push(const Json& body) {
    std::lock_guard lock(mutex_);
    push_refusals_ =
        body.contains("times") && body["times"].is_number_integer() ? body["times"].get<int>() : 1;
    push_refusal_status_ = body.contains("status") && body["status"] == 400 ? 400 : 200;
    return {200, "", Json::object()};
}

}  // namespace sandbox
