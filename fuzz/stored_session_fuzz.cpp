// The stored session's reader with hostile store texts: whatever it accepts writes back to the
// same text and reads again to the same session.
#include <cstddef>
#include <cstdint>

#include "session/stored_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Text text(reinterpret_cast<const char*>(data), size);
    const auto read = lanhe::read_stored_session(text);
    if (!read.ok()) {
        if (read.error().empty()) __builtin_trap();
        return 0;
    }
    const lanhe::Text written = lanhe::write_stored_session(read.value());
    const auto again = lanhe::read_stored_session(written);
    if (!again.ok() || lanhe::write_stored_session(again.value()) != written) __builtin_trap();
    // What is left after a sign-out lacks the tickets: read or refused, it must not crash.
    static_cast<void>(
        lanhe::read_stored_session(lanhe::write_stored_session(lanhe::push_part(read.value()))));
    return 0;
}
