#pragma once
// Message contents as the service puts them into a sync reply: the XML of an app message with
// "&", "<" and ">" escaped and every line break written as "<br/>".
#include <string>

namespace sandbox {

std::string escape_content(const std::string& text);

// A WeChat Pay receipt notice with the payer's message, the notice's time stamp and the
// payer's openid in its link.
std::string receipt_with_timestamp(const std::string& amount, const std::string& remark,
                                   const std::string& summary, const std::string& timestamp,
                                   const std::string& openid);
// The shop-assistant notice: customer nickname, payment time and order number.
std::string receipt_with_order(const std::string& amount, const std::string& nick_name,
                               const std::string& time_text, const std::string& order_no,
                               const std::string& summary);
std::string picture_content(std::size_t length);
std::string friend_request_content(const std::string& nick_name, const std::string& ticket);

}  // namespace sandbox
