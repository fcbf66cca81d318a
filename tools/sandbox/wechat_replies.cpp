/*
 * Makes the small parts that the service's answers are built from: dates and cookie lines, replies
 * with a fixed content type, and amounts of money. It also reads members of control requests with
 * a fallback, so that absent ones need no special care from the caller. Nothing here changes
 * shared state, so no function needs the service's lock.
 */
#include "wechat_replies.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

namespace sandbox {

using Json = nlohmann::ordered_json;

// The date has dashes, in UTC: 1700000000 gives "Tue, 14-Nov-2023 22:13:20 GMT".
std::string cookie_date(std::time_t when) {
    char text[64];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%a, %d-%b-%Y %H:%M:%S GMT", &parts);
    return text;
}

// The service writes the times of its notices in China time (UTC+8), wherever the shop is.
std::string china_time_text(std::time_t when) {
    char text[32];
    std::tm parts{};
    // Shifting the time and reading it as UTC makes the result independent of the machine's time
    // zone: 1700000000 gives "2023-11-15 06:13:20".
    const std::time_t china = when + 8 * 3600;
    gmtime_r(&china, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The flags are appended as they are, so they must bring their own leading "; ".
std::string cookie_line(const std::string& name, const std::string& value, std::time_t expires,
                        const std::string& flags) {
    return name + "=" + value + "; Domain=127.0.0.1; Path=/; Expires=" + cookie_date(expires) +
           flags;
}

Reply javascript(const std::string& body) {
    return text_reply("text/javascript", body);
}
// Invalid UTF-8 in a string is replaced while dumping; with the default handler dump() would
// throw.
Reply json_reply(const Json& document) {
    return text_reply("text/plain; charset=utf-8",
                      document.dump(-1, ' ', false, Json::error_handler_t::replace));
}
Reply not_found() {
    return text_reply("text/html", "<html><body><h1>404 Not Found</h1></body></html>", 404);
}

// The cast matters because isdigit() is undefined for negative values, which bytes of UTF-8 text
// can be as plain char.
bool all_digits(const std::string& text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c));
           });
}

// Returns -1 for what it cannot read, such as "", ".5", "5." or "1.234". "12.5" is read as 12,
// becomes 1200, and its single decimal counts as tenths: 1200 + 5 * 10 = 1250.
long long amount_cents(const std::string& amount) {
    long long cents = 0;
    std::size_t i = 0;
    for (; i < amount.size() && std::isdigit(static_cast<unsigned char>(amount[i])); ++i)
        cents = cents * 10 + (amount[i] - '0');
    if (i == 0 || cents > 1'000'000'000'000LL) return -1;
    cents *= 100;
    if (i == amount.size()) return cents;
    if (amount[i] != '.') return -1;
    const std::string fraction = amount.substr(i + 1);
    if (fraction.empty() || fraction.size() > 2 || !all_digits(fraction, fraction.size()))
        return -1;
    return cents + std::stoll(fraction) * (fraction.size() == 1 ? 10 : 1);
}

// Expects 0 or more: 501 gives "5.01" and 5 gives "0.05".
std::string cents_text(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

// The result refers into the document, or to a shared null if the member is absent, so the
// document must outlive it.
const Json& json_member(const Json& document, const char* key) {
    static const Json missing;
    if (!document.is_object()) return missing;
    const auto found = document.find(key);
    return found == document.end() ? missing : *found;
}

// An absent or null member gives the fallback and leaves ok alone; a wrong type or a value outside
// int clears it. ok is never set to true here, so a caller sets it first and can check several
// reads at once.
int json_int(const Json& document, const char* key, int fallback, bool* ok) {
    const Json& value = json_member(document, key);
    if (value.is_null()) return fallback;
    if (!value.is_number_integer() || value.get<long long>() < INT_MIN ||
        value.get<long long>() > INT_MAX) {
        *ok = false;
        return fallback;
    }
    return value.get<int>();
}

// Numbers are accepted as text, 5 as "5"; null, booleans, lists and objects silently give the
// fallback.
std::string json_text(const Json& document, const char* key, const std::string& fallback) {
    if (!document.is_object() || !document.contains(key)) return fallback;
    const Json& value = document[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number()) return value.dump();
    return fallback;
}

}  // namespace sandbox
