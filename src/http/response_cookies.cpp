#include "http/response_cookies.h"

#include "http/cookies.h"
#include "text/reply_text.h"

namespace lanhe {

void deliver_response_cookies(const Text& header_block, Text* cookies, Text* cookies_out,
                              bool auto_merge) {
    Text collected = collect_set_cookies(header_block);
    if (cookies && auto_merge) collected = merge_cookies(*cookies, collected);
    if (cookies_out) *cookies_out = collected;
}

Text with_set_cookie_spelled(const Text& header_block) {
    return replace_text(header_block, "Set-Cookie", "Set-Cookie", true);
}

}  // namespace lanhe
