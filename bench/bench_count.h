#pragma once
// How much a benchmark measures: its full count under scripts/bench.sh, a minimal one when it
// runs once in the test suite as a smoke test (LANHE_BENCH_SMOKE=1, CTest label bench-smoke),
// so that a benchmark gone stale fails the suite without taking the benchmark's time.
#include <cstdlib>
#include <string_view>

namespace lanhe::bench {

inline bool smoke_run() {
    const char* setting = std::getenv("LANHE_BENCH_SMOKE");
    return setting && std::string_view(setting) == "1";
}

// `full` for a measurement, `smoke` for a smoke test.
inline int measured_count(int full, int smoke = 1) {
    return smoke_run() ? smoke : full;
}

}  // namespace lanhe::bench
