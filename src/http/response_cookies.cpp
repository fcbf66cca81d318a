#include "http/response_cookies.h"

#include <algorithm>
#include <cstddef>

#include "http/cookies.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// What a kept cookie text may grow to. The service sets about a dozen cookies of 1.5 KB in
// all; past this every later request would carry a header that servers refuse.
constexpr std::size_t MAX_COOKIES = 150;
constexpr std::size_t MAX_COOKIE_TEXT = 8000;

}  // namespace

bool cookies_within_limits(const Text& cookies) {
    const auto items = static_cast<std::size_t>(std::count(cookies.begin(), cookies.end(), ';'));
    return cookies.size() <= MAX_COOKIE_TEXT && items < MAX_COOKIES;
}

void deliver_response_cookies(const Text& header_block, Text* cookies, Text* cookies_out,
                              bool auto_merge) {
    Text collected = collect_set_cookies(header_block);
    if (cookies && auto_merge) {
        Text merged = *cookies;
        collected = merge_cookies(merged, collected);
        // Cookies past the limits are ignored as a whole: the kept ones stay as they were.
        if (cookies_within_limits(merged))
            *cookies = std::move(merged);
        else
            collected = *cookies;
    }
    if (cookies_out) *cookies_out = collected;
}

Text with_set_cookie_spelled(const Text& header_block) {
    return replace_text(header_block, "Set-Cookie", "Set-Cookie", true);
}

}  // namespace lanhe
