#pragma once
// One QR login as the web-chat service keeps it, from the uuid to the end of its session.
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "wechat_replies.h"
#include "wechat_service.h"

namespace sandbox {

struct WeChatService::Login {
    std::string uuid;
    LoginState state = LoginState::waiting;
    int reported = 0;  // the last poll code handed out: 0, 201 or 200
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::string host;  // "web" or "web_secondary", once confirmed
    std::string ticket;
    std::string ticket_query;
    std::string redirect_uri;
    std::string nick_name = kDefaultNickName;
    std::string skey, wxsid, wxuin, pass_ticket, user_name;
    std::vector<std::pair<long long, long long>> sync_key;
    HeaderList cookies;  // what the client must send back
    std::set<std::string> deleted;
    std::deque<Json> pending;
    std::set<std::string> pictures;  // MsgIds of pictures delivered to this login
    int retcode = 0;
    bool initialised = false;
    // A push login's: the account it signs in again (its uin), confirmed without a scan.
    std::string account_uin;
    // Whether the init reply's contacts name the pay-notice account; when not, the client
    // must look it up.
    bool pay_account_listed = true;
    int pending_contacts = 0;  // changed contacts for the next sync reply's ModContactList
};

}  // namespace sandbox
