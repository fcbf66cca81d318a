#pragma once
// The fields of a WAV file the local voice made, read as its tests check them.
#include <cstddef>
#include <cstdint>

#include "text/types.h"

namespace lanhe::testing {

// The little-endian number of `size` bytes at `at`.
inline std::uint32_t number_at(const Bytes& wav, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | wav[at + std::size_t(i)];
    return value;
}

// How long the sound lasts: its data's bytes over the bytes of a second.
inline double seconds_of(const Bytes& wav) {
    return double(number_at(wav, 40, 4)) / number_at(wav, 28, 4);
}

}  // namespace lanhe::testing
