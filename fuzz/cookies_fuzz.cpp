// The cookie handling with hostile header blocks: collecting the Set-Cookie lines and merging
// them into the cookies held so far.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "http/cookies.h"
#include "http/response_cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    lanhe::Text current = input.piece();
    const lanhe::Text header_block = input.rest();

    lanhe::cookie_name(current);
    const lanhe::Text spelled = lanhe::with_set_cookie_spelled(header_block);
    lanhe::Text incoming = lanhe::collect_set_cookies(spelled);
    lanhe::Text held = current;
    const lanhe::Text merged = lanhe::merge_cookies(held, incoming);
    if (merged != held) __builtin_trap();

    lanhe::Text cookies = current;
    lanhe::Text cookies_out;
    lanhe::deliver_response_cookies(header_block, &cookies, &cookies_out, true);
    return 0;
}
