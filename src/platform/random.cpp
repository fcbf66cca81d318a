/*
 * Draws small random numbers from a clock reading and builds strings out of them. No state is kept
 * between calls, so two draws that read the same tick and have the same bounds give the same
 * value.
 */
#include "platform/random.h"

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace lanhe {
namespace {

std::uint32_t clock_ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
#endif
}

}  // namespace

int random_in_range(int low, int high) {
    const std::uint32_t t = clock_ticks();
    // Unsigned arithmetic wraps instead of overflowing; bits 16 to 30 of the result are kept,
    // giving 0 to 32767.
    const std::uint32_t r = ((t * 214013u + 2531011u) >> 16) & 0x7FFF;
    if (high == 0) high = 2147483647;
    // Counted in unsigned so that a negative low cannot overflow. For 1 to 3 the span is 3, and r
    // = 32767 gives offset 1, so the value 2.
    const std::uint32_t span =
        static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) + 1u;
    // A span of all 2^32 values wraps to 0: every draw is in range then.
    const std::uint32_t offset = span == 0 ? r : r % span;
    return static_cast<int>(static_cast<std::uint32_t>(low) + offset);
}

Text random_text(int count) {
    Text text;
    for (int i = 0; i < count; ++i) {
        switch (random_in_range(1, 3)) {
            case 1:
                text += static_cast<char>(random_in_range('0', '9'));
                break;
            case 2:
                text += static_cast<char>(random_in_range('A', 'Z'));
                break;
            default:
                text += static_cast<char>(random_in_range('a', 'z'));
                break;
        }
    }
    return text;
}

Text random_chinese_text(int count) {
    Text text;
    for (int i = 0; i < count; ++i) {
        // Subtracting turns the range round: a draw of 38 gives 218 (0xDA), one of 80 gives 176
        // (0xB0).
        text += static_cast<char>(256 - random_in_range(38, 80));
        text += static_cast<char>(256 - random_in_range(38, 80));
    }
    return text;
}

}  // namespace lanhe
