#pragma once
// The pauses between tries to reach the head office's server: from 1 s, doubling with each
// failed try up to 5 min, each drawn a little longer at random so that the tills of a chain
// do not all come back at the same moment after an outage of the server.
#include <chrono>

namespace lanhe {

inline constexpr std::chrono::milliseconds CHAIN_FIRST_PAUSE{1000};
inline constexpr std::chrono::milliseconds CHAIN_LONGEST_PAUSE{300000};

// The pause after the `failures`-th failed try in a row (1 for the first); `jitter` from 0 to
// 100 lengthens it by up to a quarter, never past the longest pause.
std::chrono::milliseconds chain_pause(int failures, int jitter);

}  // namespace lanhe
