#pragma once
// The cookie step every request routine ends with.
#include "text/types.h"

namespace lanhe {

// `cookies_out` (when given) receives the cookies the response's header block sets; when
// `cookies` is given and `auto_merge` is true they are merged into it first, and both
// receive the merged text. A merge that would grow the kept text past its limits (150
// cookies, 8,000 bytes) is not made: both receive the kept text unchanged.
void deliver_response_cookies(const Text& header_block, Text* cookies, Text* cookies_out,
                              bool auto_merge);

// Whether a cookie text stays within what a kept one may grow to.
bool cookies_within_limits(const Text& cookies);

// The header block with every "Set-Cookie", in any letter case, written "Set-Cookie".
Text with_set_cookie_spelled(const Text& header_block);

}  // namespace lanhe
