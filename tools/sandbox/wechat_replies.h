#pragma once
// What the web-chat hosts' replies are made of: reply shapes, cookie lines, dates and the
// small readers of request values.
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "http_message.h"

namespace sandbox {

inline constexpr const char* kAppId = "wx782c26e4c19acffb";
inline constexpr const char* kBase = "/cgi-bin/mmwebwx-bin/";
inline constexpr const char* kDefaultNickName = "澜禾测试商户";
// What the service tells most accounts that try the web login.
inline constexpr const char* kRefusalMessage =
    "为了你的帐号安全，此微信号不能登录网页微信。你可以使用Windows微信或Mac微信在电脑端登录。";

std::string cookie_date(std::time_t when);
std::string china_time_text(std::time_t when);
// A Set-Cookie value with the attributes the service gives its cookies.
std::string cookie_line(const std::string& name, const std::string& value, std::time_t expires,
                        const std::string& flags = {});

Reply javascript(const std::string& body);
Reply json_reply(const nlohmann::ordered_json& document);
Reply not_found();

bool all_digits(const std::string& text, std::size_t length);
// Cents of an amount text such as "12.50"; -1 when it is not one.
long long amount_cents(const std::string& amount);
std::string cents_text(long long cents);
// A member of an object, or null when the document is no object or lacks it.
const nlohmann::ordered_json& json_member(const nlohmann::ordered_json& document, const char* key);
// An integer member; fallback when missing; false in *ok when present but not an integer.
int json_int(const nlohmann::ordered_json& document, const char* key, int fallback, bool* ok);
// A member as text (numbers written in decimal); fallback when missing or of another kind.
std::string json_text(const nlohmann::ordered_json& document, const char* key,
                      const std::string& fallback = {});

}  // namespace sandbox
