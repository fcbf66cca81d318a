// The push login's reply with hostile texts: a uuid is taken only as the login poll can carry it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>

#include "session/push_login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Text reply(reinterpret_cast<const char*>(data), size);
    const auto uuid = lanhe::push_login_uuid(reply);
    if (!uuid.ok()) return 0;
    const lanhe::Text& taken = uuid.value();
    if (taken.empty() || taken.size() > lanhe::MAX_PUSH_UUID_LENGTH ||
        !std::all_of(taken.begin(), taken.end(), [](unsigned char c) {
            return std::isalnum(c) != 0 || c == '=' || c == '_' || c == '-';
        }))
        __builtin_trap();
    return 0;
}
