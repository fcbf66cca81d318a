/*
 * Doubles the first pause for each further failure up to a cap, then adds the jitter's share.
 */
#include "chain/chain_backoff.h"

#include <algorithm>

namespace lanhe {

std::chrono::milliseconds chain_pause(int failures, int jitter) {
    std::chrono::milliseconds base = CHAIN_FIRST_PAUSE;
    for (int step = 1; step < failures && base < CHAIN_LONGEST_PAUSE; ++step) base *= 2;
    base = std::min(base, CHAIN_LONGEST_PAUSE);
    // The fourth failure has a base of 8000 ms; jitter 100 adds 8000 * 100 / 400 = 2000 ms, so the
    // pause is 10 s.
    const auto spread = base * std::clamp(jitter, 0, 100) / 400;
    return std::min(base + spread, CHAIN_LONGEST_PAUSE);
}

}  // namespace lanhe
