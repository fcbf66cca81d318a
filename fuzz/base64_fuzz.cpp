// Base64 with hostile text (the avatar picture of the login poll), and the round trip.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.choice();
    const lanhe::Text text = input.rest();
    lanhe::base64_decode(text, choice & 1);
    const lanhe::Bytes bytes(text.begin(), text.end());
    if (lanhe::base64_decode(lanhe::base64_encode(bytes)) != bytes) __builtin_trap();
    return 0;
}
